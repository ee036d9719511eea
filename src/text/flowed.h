// Text in RFC 3676 format=flowed, shown re-wrapped at the screen's width: the lines a sender's
// program broke a paragraph into are joined again, and the paragraph cut at spaces into rows
// that fit. Works on UTF-8 lines, one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Lines of one flowed text in, display lines out. A line's quote depth is the number of '>'
// at its start; after them one space, if there is one, is stuffing and goes. A line that then
// ends in a space is flowed (the signature separator "-- " is not): it is joined with the next
// line of the same depth (with delsp, without its last space). A flowed line followed by one
// of another depth, by the signature separator or by the end of the text ends its paragraph
// as if it were fixed.
//
// A paragraph that had a flowed line is cut at spaces into lines of at most width display
// columns (ui::char_columns; a control character counts one), each beginning with the quote
// marks (">" repeated, then a space); the blanks where it is cut go, as do blanks at its end;
// a word wider than the width gets a line of its own, cut later by the pager; a paragraph whose
// quote marks leave no column free is not cut at all. A fixed line that is not part of such a
// paragraph is written as it stands, after its quote marks in the same form. Every line
// written ends in LF, and out receives whole lines only: the line being filled is held until
// it is full or its paragraph ends.
class FlowedText {
 public:
  FlowedText(int width, bool delsp);
  // Takes the next line, without its line end.
  void line(std::string_view utf8_line, std::string& out);
  // Ends the text: a paragraph still open is written. Then ready for another text.
  void finish(std::string& out);

 private:
  void add_text(std::string_view text, std::string& out);
  void end_word(std::string& out);
  void end_paragraph(std::string& out);

  std::size_t width_;
  bool delsp_;
  bool open_ = false;      // the last line was flowed: a paragraph goes on
  std::size_t depth_ = 0;  // the open paragraph's quote depth
  std::string prefix_;     // its quote marks and the space after them, or nothing
  std::string line_;       // the display line being filled, its prefix included
  std::size_t line_columns_ = 0;
  bool first_word_ = true;  // no word of the paragraph is placed yet
  std::size_t spaces_ = 0;  // spaces since the last word
  std::string word_;        // the word being read, which may go on in the next line
  std::size_t word_columns_ = 0;
};

}  // namespace text
