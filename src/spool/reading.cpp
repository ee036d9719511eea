// The reading view: the head rows, and the body paged as stored or decoded by a MIME walk into a
// temporary file.
#include "spool/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "spool/head.h"
#include "spool/wire_format.h"
#include "text/convert.h"
#include "text/encoded_words.h"
#include "text/flowed.h"
#include "text/transfer.h"
#include "ui/cp437.h"
#include "ui/unicode.h"

namespace spool {
namespace {

constexpr std::size_t kPieceMost = 64 * 1024;     // a longer line comes in pieces
constexpr std::size_t kPartHeadMost = 64 * 1024;  // of a part's head; the rest is dropped
constexpr std::size_t kDepthMost = 32;            // multiparts nested deeper are attachments
constexpr std::int64_t kAnchorEvery = 2048;       // output bytes between anchors, at least
constexpr std::size_t kOutBlock = 64 * 1024;
constexpr std::int64_t kNoticeEvery = 256 * 1024;  // bytes of the body between two notice calls

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string lower_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool identity_encoding(std::string_view encoding) {
  const std::string e = lower_trimmed(encoding);
  return e.empty() || e == "7bit" || e == "8bit" || e == "binary";
}

std::string parameter(std::string_view body, std::string_view name) {
  const std::optional<Parameter> p = field_parameter(body, name);
  return p ? p->value : std::string();
}

// Where to cut bytes so that no UTF-8 sequence at their end is split: before a last sequence
// that is cut short, else at their end.
std::size_t utf8_cut(std::string_view bytes) {
  std::size_t i = bytes.size();
  for (int back = 0;
       back < 3 && i > 0 && text::utf8_continuation(static_cast<unsigned char>(bytes[i - 1]));
       ++back)
    --i;
  if (i == 0) return bytes.size();
  const auto lead = static_cast<unsigned char>(bytes[i - 1]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  const std::size_t have = bytes.size() - (i - 1);
  return length > 1 && have < length ? i - 1 : bytes.size();
}

// The lines of the article's body, from body_offset to the end of its text, as the walk reads
// them: without their LF and the CR before it, the doubled dot of a wire-format file undone, a
// line longer than kPieceMost in pieces (continued set on all but the last).
class BodyLines {
 public:
  BodyLines(int fd, std::int64_t from, std::int64_t end, bool wire)
      : fd_(fd), offset_(from), end_(end), wire_(wire) {}

  struct Line {
    std::string text;
    std::int64_t start = 0;  // file offset of its first byte
    bool continued = false;  // a piece of a longer line, more of which follows
    bool lf = false;         // a LF ended it
  };

  bool next(Line& line) {
    line.text.clear();
    line.start = offset_;
    line.continued = line.lf = false;
    const bool line_start = at_line_start_;
    for (;;) {
      if (pos_ == len_ && !fill()) break;
      const char* data = block_.data() + pos_;
      const std::size_t room = std::min(len_ - pos_, kPieceMost - line.text.size());
      const auto* lf = static_cast<const char*>(std::memchr(data, '\n', room));
      const std::size_t n = lf != nullptr ? static_cast<std::size_t>(lf - data) : room;
      line.text.append(data, n);
      advance(n);
      if (lf != nullptr) {
        advance(1);
        line.lf = true;
        break;
      }
      if (line.text.size() == kPieceMost) {
        line.continued = true;
        break;
      }
    }
    at_line_start_ = !line.continued;
    if (line.text.empty() && !line.lf) return false;
    if (line.lf && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (wire_ && line_start && line.text.size() >= 2 &&
        doubled_dot(static_cast<unsigned char>(line.text[0]),
                    static_cast<unsigned char>(line.text[1])))
      line.text.erase(0, 1);
    return true;
  }

 private:
  bool fill() {
    if (offset_ >= end_) return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(block_.size(), end_ - offset_));
    for (;;) {
      const ssize_t n = ::pread(fd_, block_.data(), want, static_cast<off_t>(offset_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        end_ = offset_;  // the file ended early
        return false;
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      return true;
    }
  }
  void advance(std::size_t n) {
    pos_ += n;
    offset_ += static_cast<std::int64_t>(n);
  }

  int fd_;
  std::int64_t offset_, end_;
  bool wire_;
  bool at_line_start_ = true;
  std::array<char, 16 * 1024> block_{};
  std::size_t pos_ = 0, len_ = 0;
};

// Where the decoded text goes: an unnamed temporary file, written in blocks, with anchors at the
// starts of lines now and then.
class Output {
 public:
  Output(util::UniqueFd fd, std::int64_t prefix, std::vector<Anchor>& anchors)
      : fd_(std::move(fd)), prefix_(prefix), anchors_(anchors) {}

  // Text that begins a line of the output (or goes on with one), shown for the stored byte at.
  void write(std::string_view text, std::int64_t at) {
    if (text.empty()) return;
    if (line_start_ &&
        (anchors_.empty() || prefix_ + written_ - anchors_.back().reading >= kAnchorEvery))
      anchors_.push_back({prefix_ + written_, at, false});
    block_.append(text);
    written_ += static_cast<std::int64_t>(text.size());
    line_start_ = text.back() == '\n';
    if (block_.size() >= kOutBlock) flush();
  }
  // Ends the line going on, if any.
  void end_line(std::int64_t at) {
    if (!line_start_) write("\n", at);
  }
  bool flush() {
    std::string_view rest = block_;
    while (!rest.empty() && ok_) {
      const ssize_t n = ::write(fd_.get(), rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok_ = false;
      if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    block_.clear();
    return ok_;
  }
  util::UniqueFd take() { return std::move(fd_); }

 private:
  util::UniqueFd fd_;
  std::int64_t prefix_;
  std::vector<Anchor>& anchors_;
  std::string block_;
  std::int64_t written_ = 0;
  bool line_start_ = true;
  bool ok_ = true;
};

// What one part of the article is shown as, while its body is read.
class Part {
 public:
  enum class Kind { kText, kAttachment, kSkipped };

  Part(Kind kind, const std::string& type, std::string_view encoding, std::string_view charset,
       bool flowed, bool delsp, int width, std::string name, int number)
      : kind_(kind), type_(type), name_(std::move(name)), number_(number) {
    const std::string e = lower_trimmed(encoding);
    if (e == "quoted-printable") qp_.emplace();
    if (e == "base64") base64_.emplace();
    if (kind_ == Kind::kText && !charset.empty()) {
      // UTF-8 goes to the view as it is: the view shows a byte not valid there as one
      // replacement glyph, as it does in an article paged as stored.
      as_utf8_ = text::own_charset(charset) == text::Charset::kUtf8;
      if (!as_utf8_) converter_ = text::Utf8Converter::open(charset);
      unknown_charset_ = !as_utf8_ && !converter_;
    }
    if (kind_ == Kind::kText && flowed) flowed_.emplace(width, delsp);
  }

  // A line of the part's body (LF given when it had one), from the stored byte at.
  void line(std::string_view text, bool lf, std::int64_t at, Output& out) {
    if (kind_ == Kind::kSkipped) return;
    decoded_.clear();
    if (qp_) {
      if (lf)
        qp_->decode_line(text, decoded_);
      else
        qp_->decode(text, decoded_);
    } else if (base64_) {
      base64_->decode(text, decoded_);
    } else {
      decoded_.assign(text);
      if (lf) decoded_.push_back('\n');
    }
    take(decoded_, at, out);
  }

  // The part's body has ended.
  void finish(std::int64_t at, Output& out) {
    std::string decoded;
    if (qp_) qp_->finish(decoded);
    if (base64_) base64_->finish(decoded);
    take(decoded, at, out);
    if (kind_ == Kind::kText) {
      std::string rest;
      if (converter_) converter_->finish(rest);
      show(rest, at, out);
      if (!pending_.empty()) {
        show(undeclared(pending_), at, out);  // a last line without LF
        pending_.clear();
      }
      if (flowed_) {
        std::string tail;
        if (!flowed_line_.empty()) flowed_->line(flowed_line_, tail);
        flowed_line_.clear();
        flowed_->finish(tail);
        out.write(tail, at);
      }
      out.end_line(at);
    } else if (kind_ == Kind::kAttachment) {
      out.end_line(at);
      out.write(attachment_line(), at);
    }
  }

 private:
  // Decoded bytes of the body: converted to UTF-8 (text), counted (attachment).
  void take(const std::string& decoded, std::int64_t at, Output& out) {
    if (decoded.empty()) return;
    if (kind_ == Kind::kAttachment) {
      size_ += static_cast<std::int64_t>(decoded.size());
      return;
    }
    if (as_utf8_) {
      show(decoded, at, out);
      return;
    }
    if (converter_) {
      utf8_.clear();
      converter_->convert(decoded, utf8_);
      show(utf8_, at, out);
      return;
    }
    // In no charset ORVANE can convert: line by line, UTF-8 where it is valid, else the fallback.
    pending_ += decoded;
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1)
      show(undeclared(std::string_view(pending_).substr(start, lf + 1 - start)), at, out);
    pending_.erase(0, start);
    if (pending_.size() >= kPieceMost) {  // a line without end: shown in pieces, memory bounded
      const std::size_t cut = utf8_cut(pending_);
      show(undeclared(std::string_view(pending_).substr(0, cut)), at, out);
      pending_.erase(0, cut);
    }
  }

  // A line of a text in no charset ORVANE can convert: UTF-8 where it is valid; else, for a
  // charset no converter knows, the CP437 glyphs of its bytes (as the article as stored shows
  // them), and Windows-1252 for undeclared 8-bit text.
  std::string undeclared(std::string_view bytes) const {
    if (text::valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    if (unknown_charset_) {
      for (unsigned char b : bytes)
        ui::append_utf8(out, b < 0x80 ? char32_t{b} : ui::cp437_to_unicode(b));
      return out;
    }
    text::to_utf8(bytes, "windows-1252", out);
    return out;
  }

  // UTF-8 text of the part, reflowed when it is format=flowed.
  void show(std::string_view utf8, std::int64_t at, Output& out) {
    if (utf8.empty()) return;
    if (!flowed_) {
      out.write(utf8, at);
      return;
    }
    flowed_line_ += utf8;
    std::size_t start = 0;
    std::string wrapped;
    for (std::size_t lf; (lf = flowed_line_.find('\n', start)) != std::string::npos;
         start = lf + 1) {
      flowed_->line(std::string_view(flowed_line_).substr(start, lf - start), wrapped);
    }
    flowed_line_.erase(0, start);
    if (flowed_line_.size() >= kPieceMost) {  // a line without end: taken in pieces
      const std::size_t cut = utf8_cut(flowed_line_);
      flowed_->line(std::string_view(flowed_line_).substr(0, cut), wrapped);
      flowed_line_.erase(0, cut);
    }
    out.write(wrapped, at);
  }

  std::string attachment_line() const {
    std::string line = "[Attachment " + std::to_string(number_) + ": " + type_;
    if (!name_.empty()) line += ", " + name_;
    const std::int64_t kb = (size_ + 1023) / 1024;
    line += ", " + (size_ < 1024     ? std::to_string(size_) + " bytes"
                    : kb < 10 * 1024 ? std::to_string(kb) + " KB"
                                     : std::to_string((kb + 1023) / 1024) + " MB");
    return line + "]\n";
  }

  Kind kind_;
  std::string type_;
  std::string name_;
  int number_;
  std::optional<text::QuotedPrintableDecoder> qp_;
  std::optional<text::Base64Decoder> base64_;
  std::optional<text::Utf8Converter> converter_;
  bool as_utf8_ = false;  // declared UTF-8
  bool unknown_charset_ = false;
  std::optional<text::FlowedText> flowed_;
  std::string decoded_, utf8_;  // a line's bytes decoded and converted, the buffers kept
  std::string pending_;         // undeclared text not yet ended by a LF
  std::string flowed_line_;     // flowed text not yet ended by a LF
  std::int64_t size_ = 0;       // an attachment's decoded bytes
};

// An open multipart: its boundary, whether it is an alternative, and where its parts stand.
struct Multipart {
  std::string boundary;  // without the leading "--"
  bool alternative = false;
  bool skipped = false;  // all its parts are passed over
  enum class Phase { kPreamble, kHead, kBody, kEpilogue } phase = Phase::kPreamble;
  std::string head;                 // the head of the part now read
  std::unique_ptr<Part> part;       // the part whose body is now read
  bool text_shown = false;          // alternative: a text/plain part was shown
  std::vector<std::string> others;  // alternative: the types passed over
};

// The walk of the body's MIME structure, line by line.
class Walk {
 public:
  Walk(int width, Output& out) : width_(width), out_(out) {}

  // Begins with the article's own head fields.
  void start(std::string_view type_body, std::string_view encoding) {
    begin(type_body, encoding, "");
  }

  void line(const BodyLines::Line& line) {
    if (!line.continued && boundary(line)) return;
    if (stack_.empty()) {
      if (part_) part_->line(line.text, line.lf, line.start, out_);
      return;
    }
    Multipart& top = stack_.back();
    switch (top.phase) {
      case Multipart::Phase::kPreamble:
      case Multipart::Phase::kEpilogue:
        return;
      case Multipart::Phase::kHead:
        if (line.text.empty() && line.lf) {
          top.phase = Multipart::Phase::kBody;
          open_part();
        } else if (top.head.size() < kPartHeadMost) {
          top.head.append(line.text, 0, kPartHeadMost - top.head.size());
          if (line.lf) top.head.push_back('\n');
        }
        return;
      case Multipart::Phase::kBody:
        if (top.part) top.part->line(line.text, line.lf, line.start, out_);
        return;
    }
  }

  void finish(std::int64_t at) {
    while (!stack_.empty()) close_top(at);
    if (part_) part_->finish(at, out_);
    part_.reset();
  }

 private:
  // A line that is a boundary of an open multipart ends the part there and the multiparts
  // inside it; true when it was one.
  bool boundary(const BodyLines::Line& line) {
    std::string_view text = line.text;
    if (text.size() < 2 || text[0] != '-' || text[1] != '-') return false;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    for (std::size_t k = stack_.size(); k-- > 0;) {
      const std::string& b = stack_[k].boundary;
      if (b.empty() || text.size() < 2 + b.size() || text.substr(2, b.size()) != b) continue;
      const std::string_view rest = text.substr(2 + b.size());
      if (!rest.empty() && rest != "--") continue;
      while (stack_.size() > k + 1) close_top(line.start);
      Multipart& m = stack_.back();
      end_part(m, line.start);
      m.phase = rest.empty() ? Multipart::Phase::kHead : Multipart::Phase::kEpilogue;
      m.head.clear();
      if (!rest.empty()) close_top(line.start);
      return true;
    }
    return false;
  }

  void end_part(Multipart& m, std::int64_t at) {
    if (m.part) m.part->finish(at, out_);
    m.part.reset();
  }

  // Ends the innermost multipart: its part, and for an alternative that showed no text/plain
  // part, one line naming the kinds it held.
  void close_top(std::int64_t at) {
    Multipart& m = stack_.back();
    end_part(m, at);
    if (m.alternative && !m.text_shown && !m.skipped && !m.others.empty()) {
      std::string line = "[Alternative:";
      for (std::size_t i = 0; i < m.others.size(); ++i) line += (i == 0 ? " " : ", ") + m.others[i];
      out_.end_line(at);
      out_.write(line + "]\n", at);
    }
    stack_.pop_back();
  }

  // The part whose head has just been read: what it is shown as.
  void open_part() {
    const Head head = parse_head(stack_.back().head);
    const HeaderField* type = head.field("Content-Type");
    const HeaderField* encoding = head.field("Content-Transfer-Encoding");
    const HeaderField* disposition = head.field("Content-Disposition");
    begin(type != nullptr ? type->body() : std::string_view(),
          encoding != nullptr ? encoding->body() : std::string_view(),
          disposition != nullptr ? disposition->body() : std::string_view());
  }

  // A part of Content-Type type_body begins (the article's own body, with no multipart open).
  void begin(std::string_view type_body, std::string_view encoding, std::string_view disposition) {
    std::string type = media_type(type_body);
    if (type.empty() || type.find('/') == std::string::npos) type = "text/plain";
    if (!text::valid_utf8(type)) type = text::decode_header_text(type, "");  // shown in rows
    Multipart* parent = stack_.empty() ? nullptr : &stack_.back();
    const bool skipped = parent != nullptr && parent->skipped;
    const std::string boundary = parameter(type_body, "boundary");
    // A multipart nested too deep, or without a boundary, is one attachment.
    if (type.starts_with("multipart/") && stack_.size() < kDepthMost && !boundary.empty()) {
      Multipart m;
      m.boundary = boundary;
      m.alternative = type == "multipart/alternative";
      m.skipped = skipped;
      if (parent != nullptr && parent->alternative && !skipped) {
        m.skipped = true;  // an alternative made of parts of its own is passed over, and named
        parent->others.push_back(type);
      }
      stack_.push_back(std::move(m));
      return;
    }
    // Parts are numbered as they come, those that hold other parts left out: in an article of a
    // text and a picture, the picture is part 2.
    ++number_;
    Part::Kind kind = type.starts_with("text/") ? Part::Kind::kText : Part::Kind::kAttachment;
    if (parent != nullptr && parent->alternative && !skipped) {
      if (type == "text/plain" && !parent->text_shown) {
        parent->text_shown = true;
      } else {
        parent->others.push_back(type);
        kind = Part::Kind::kSkipped;
      }
    }
    if (skipped) kind = Part::Kind::kSkipped;
    const bool flowed = lower_trimmed(parameter(type_body, "format")) == "flowed";
    const bool delsp = lower_trimmed(parameter(type_body, "delsp")) == "yes";
    auto part =
        std::make_unique<Part>(kind, type, encoding, parameter(type_body, "charset"), flowed, delsp,
                               width_, file_name(type_body, disposition), number_);
    if (parent != nullptr)
      parent->part = std::move(part);
    else
      part_ = std::move(part);
  }

  // The file name a part's Content-Disposition or Content-Type gives, decoded.
  static std::string file_name(std::string_view type_body, std::string_view disposition) {
    std::optional<Parameter> name = field_parameter(disposition, "filename");
    if (!name) name = field_parameter(type_body, "name");
    if (!name) return {};
    std::string utf8;
    if (!name->charset.empty() && text::to_utf8(name->value, name->charset, utf8)) return utf8;
    return text::decode_header_text(name->value, "");
  }

  int width_;
  Output& out_;
  std::vector<Multipart> stack_;
  std::unique_ptr<Part> part_;  // the article's own part, when it is no multipart
  int number_ = 0;
};

// An unnamed file in the temporary directory, removed when it is closed; a named one unlinked at
// once where the system has no unnamed files.
util::UniqueFd temporary_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string where = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  util::UniqueFd fd(::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.is_open()) return fd;
  std::string name = where + "/orvane-XXXXXX";
  fd.reset(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.is_open()) ::unlink(name.c_str());
  return fd;
}

}  // namespace

std::string reading_head(const Article& article) {
  std::string head;
  for (const ShownHeader& header : article.headers) head += header.line + "\n";
  return head + "\n";
}

bool body_as_stored(const Article& article) {
  const std::string type = media_type(article.content_type);
  if (!type.empty() && !type.starts_with("text/")) return false;
  if (!identity_encoding(article.transfer_encoding)) return false;
  if (lower_trimmed(parameter(article.content_type, "format")) == "flowed") return false;
  return article.declared_charset.empty() || text::own_charset(article.declared_charset);
}

std::optional<ReadingText> ReadingText::make(const Article& article, int width,
                                             const std::function<void()>& notice) {
  util::UniqueFd fd(::open(article.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  ReadingText text;
  text.text_.name = article.path;
  text.text_.prefix = reading_head(article);
  const auto prefix = static_cast<std::int64_t>(text.text_.prefix.size());
  text.anchors_.push_back({0, 0, false});
  if (body_as_stored(article)) {
    text.text_.fd = std::move(fd);
    text.text_.from = article.body_offset;
    text.text_.charset = article.charset;
    text.text_.wire = article.wire;
    text.text_.wire_end = article.wire ? article.text_end : -1;
    text.anchors_.push_back({prefix, article.body_offset, true});
    return text;
  }
  util::UniqueFd temp = temporary_file();
  if (!temp.is_open()) return std::nullopt;
  text.anchors_.push_back({prefix, article.body_offset, false});
  Output out(std::move(temp), prefix, text.anchors_);
  Walk walk(width, out);
  walk.start(article.content_type, article.transfer_encoding);
  const std::int64_t end = std::min<std::int64_t>(article.text_end, st.st_size);
  BodyLines lines(fd.get(), article.body_offset, end, article.wire);
  BodyLines::Line line;
  std::int64_t next_notice = article.body_offset;
  while (lines.next(line)) {
    if (notice && line.start >= next_notice) {
      notice();
      next_notice = line.start + kNoticeEvery;
    }
    walk.line(line);
  }
  walk.finish(end);
  if (!out.flush()) return std::nullopt;
  text.text_.fd = out.take();
  text.text_.charset = text::Charset::kUtf8;
  text.decoded_ = true;
  return text;
}

PagedText ReadingText::page() const {
  PagedText page;
  page.fd = util::UniqueFd(::fcntl(text_.fd.get(), F_DUPFD_CLOEXEC, 0));
  page.name = text_.name;
  page.prefix = text_.prefix;
  page.from = text_.from;
  page.charset = text_.charset;
  page.wire = text_.wire;
  page.wire_end = text_.wire_end;
  return page;
}

std::int64_t ReadingText::to_stored(std::int64_t reading) const {
  auto it = std::upper_bound(anchors_.begin(), anchors_.end(), reading,
                             [](std::int64_t r, const Anchor& a) { return r < a.reading; });
  if (it == anchors_.begin()) return 0;
  --it;
  return it->linear ? it->stored + (reading - it->reading) : it->stored;
}

std::int64_t ReadingText::to_reading(std::int64_t stored) const {
  auto it = std::upper_bound(anchors_.begin(), anchors_.end(), stored,
                             [](std::int64_t s, const Anchor& a) { return s < a.stored; });
  if (it == anchors_.begin()) return 0;
  --it;
  return it->linear ? it->reading + (stored - it->stored) : it->reading;
}

}  // namespace spool
