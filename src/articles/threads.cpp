// The thread builder. Nodes are the articles (0 to n-1) and the missing articles their References
// name; parents are linked from References first, loops are broken once at the end (so no link
// costs a walk up its tree), missing articles are then passed over, and what is left is laid out
// depth first. Every step is a loop, never a recursion, so a chain of any depth is safe.
#include "articles/threads.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace articles {
namespace {

using Node = std::int32_t;
constexpr Node kNone = -1;
constexpr std::uint32_t kNoKey = std::numeric_limits<std::uint32_t>::max();

bool is_blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Calls take for each "<...>" of text that holds no blank and no second '<'.
template <class Take>
void for_each_id(std::string_view text, Take take) {
  std::size_t at = text.find('<');
  while (at != std::string_view::npos) {
    // A byte at a time: find_first_of would look each one up in the set with a call.
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '<' && text[end] != '>' && !is_blank(text[end])) ++end;
    if (end == text.size()) return;
    if (text[end] == '>') {
      take(text.substr(at, end - at + 1));
      at = text.find('<', end + 1);
    } else {
      at = text[end] == '<' ? end : text.find('<', end + 1);
    }
  }
}

class Builder {
 public:
  explicit Builder(const std::vector<ThreadInput>& articles)
      : in_(articles), n_(static_cast<Node>(articles.size())) {
    parent_.assign(articles.size(), kNone);
    ids_.reserve(articles.size() * 2);
  }

  std::vector<ThreadRow> build() {
    link_references();
    break_loops();
    pass_over_missing();
    join_by_subject();
    return lay_out();
  }

 private:
  bool is_article(Node v) const { return v < n_; }

  // The node of a Message-ID, made for a missing article the first time it is named.
  Node node_of(std::string_view id) {
    const auto [it, made] = ids_.try_emplace(id, static_cast<Node>(parent_.size()));
    if (made) parent_.push_back(kNone);
    return it->second;
  }

  void link_references() {
    // The first article with an id holds it; a later one with the same id is named by none.
    for (Node i = 0; i < n_; ++i) {
      const std::string_view id = in_[static_cast<std::size_t>(i)].message_id;
      if (!id.empty()) ids_.try_emplace(id, i);
    }
    has_references_.assign(in_.size(), false);
    for (Node i = 0; i < n_; ++i) {
      Node previous = kNone;
      for_each_id(in_[static_cast<std::size_t>(i)].references, [&](std::string_view id) {
        const Node current = node_of(id);
        if (current == i) return;
        // A link that References imply for articles of others: only where none is known yet.
        if (previous != kNone && current != previous &&
            parent_[static_cast<std::size_t>(current)] == kNone)
          parent_[static_cast<std::size_t>(current)] = previous;
        previous = current;
      });
      // The article's own References say who its parent is, whatever others implied.
      if (previous != kNone) {
        parent_[static_cast<std::size_t>(i)] = previous;
        has_references_[static_cast<std::size_t>(i)] = true;
      }
    }
  }

  // Each node has one parent at most, so the links form trees and simple loops: a walk up from
  // every node, never walking a node twice, finds each loop once. It is cut above its lowest
  // article (or above any node of a loop of missing articles alone).
  void break_loops() {
    enum : std::uint8_t { kUnseen, kOnWalk, kDone };
    std::vector<std::uint8_t> state(parent_.size(), kUnseen);
    std::vector<Node> walk;
    for (std::size_t start = 0; start < parent_.size(); ++start) {
      walk.clear();
      Node v = static_cast<Node>(start);
      while (v != kNone && state[static_cast<std::size_t>(v)] == kUnseen) {
        state[static_cast<std::size_t>(v)] = kOnWalk;
        walk.push_back(v);
        v = parent_[static_cast<std::size_t>(v)];
      }
      if (v != kNone && state[static_cast<std::size_t>(v)] == kOnWalk) {
        const auto loop_start = std::find(walk.begin(), walk.end(), v);
        Node cut = *loop_start;
        for (auto it = loop_start; it != walk.end(); ++it) {
          const bool better = is_article(*it) ? !is_article(cut) || *it < cut : false;
          if (better) cut = *it;
        }
        parent_[static_cast<std::size_t>(cut)] = kNone;
      }
      for (Node w : walk) state[static_cast<std::size_t>(w)] = kDone;
    }
  }

  // Where an article hangs: its parent article, or the missing article at the top of its
  // thread (a root), found past every missing article between. Missing articles with one reply
  // below them are passed over too.
  void pass_over_missing() {
    const std::size_t nodes = parent_.size();
    // For a missing article: the article or the missing root above it.
    std::vector<Node> above(nodes, kNone);
    std::vector<Node> walk;
    auto resolve = [&](Node missing) {
      walk.clear();
      Node top = kNone;
      for (Node v = missing;;) {
        if (above[static_cast<std::size_t>(v)] != kNone) {
          top = above[static_cast<std::size_t>(v)];
          break;
        }
        walk.push_back(v);
        const Node p = parent_[static_cast<std::size_t>(v)];
        if (p == kNone || is_article(p)) {
          top = p == kNone ? v : p;  // a missing root, or the article above
          break;
        }
        v = p;
      }
      for (Node w : walk) above[static_cast<std::size_t>(w)] = top;
      return top;
    };
    hang_.assign(in_.size(), kNone);
    std::vector<std::uint32_t> replies(nodes, 0);
    for (Node i = 0; i < n_; ++i) {
      const Node p = parent_[static_cast<std::size_t>(i)];
      if (p == kNone) continue;
      hang_[static_cast<std::size_t>(i)] = is_article(p) ? p : resolve(p);
      if (!is_article(hang_[static_cast<std::size_t>(i)]))
        ++replies[static_cast<std::size_t>(hang_[static_cast<std::size_t>(i)])];
    }
    containers_ = 0;
    for (Node i = 0; i < n_; ++i) {
      const Node h = hang_[static_cast<std::size_t>(i)];
      if (h != kNone && !is_article(h) && replies[static_cast<std::size_t>(h)] < 2)
        hang_[static_cast<std::size_t>(i)] = kNone;
    }
    // The missing articles that stay, renumbered from n on: by missing article, its container.
    std::vector<Node> container_of(nodes, kNone);
    for (Node i = 0; i < n_; ++i) {
      Node& h = hang_[static_cast<std::size_t>(i)];
      if (h == kNone || is_article(h)) continue;
      Node& c = container_of[static_cast<std::size_t>(h)];
      if (c == kNone) c = n_ + containers_++;
      h = c;
    }
  }

  // Articles at the top of no thread but their own, without References, with a "Re:" Subject
  // go under the first such article of the same Subject without "Re:", or, where there is none
  // and two or more of them, under one missing article of their own.
  void join_by_subject() {
    struct Subject {
      Node first = kNone;              // the first top article without "Re:"
      std::vector<Node> replies = {};  // top articles with "Re:"
    };
    std::unordered_map<std::string_view, Subject> subjects;
    for (Node i = 0; i < n_; ++i) {
      if (hang_[static_cast<std::size_t>(i)] != kNone ||
          has_references_[static_cast<std::size_t>(i)])
        continue;
      bool reply = false;
      const std::string_view base = base_subject(in_[static_cast<std::size_t>(i)].subject, &reply);
      if (base.empty()) continue;
      Subject& s = subjects[base];
      if (reply)
        s.replies.push_back(i);
      else if (s.first == kNone)
        s.first = i;
    }
    for (auto& [base, s] : subjects) {
      if (s.first != kNone) {
        for (Node r : s.replies) hang_[static_cast<std::size_t>(r)] = s.first;
      } else if (s.replies.size() >= 2) {
        const Node c = n_ + containers_++;
        for (Node r : s.replies) hang_[static_cast<std::size_t>(r)] = c;
      }
    }
  }

  std::vector<ThreadRow> lay_out() {
    const std::size_t nodes = static_cast<std::size_t>(n_) + static_cast<std::size_t>(containers_);
    // Children of every node, and the roots, as index ranges into one array (CSR).
    std::vector<std::uint32_t> start(nodes + 2, 0);
    for (Node i = 0; i < n_; ++i) {
      const Node h = hang_[static_cast<std::size_t>(i)];
      ++start[(h == kNone ? nodes : static_cast<std::size_t>(h)) + 1];
    }
    for (Node c = n_; c < n_ + containers_; ++c) ++start[nodes + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<Node> kids(start.back());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (Node i = 0; i < n_; ++i) {
      const Node h = hang_[static_cast<std::size_t>(i)];
      kids[fill[h == kNone ? nodes : static_cast<std::size_t>(h)]++] = i;
    }
    for (Node c = n_; c < n_ + containers_; ++c) kids[fill[nodes]++] = c;

    // Each node's key: the lowest article below it, itself included; children depth first.
    std::vector<std::uint32_t> key(nodes, kNoKey);
    for (Node i = 0; i < n_; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    std::vector<std::pair<Node, bool>> stack;
    for (std::uint32_t r = start[nodes]; r < start[nodes + 1]; ++r) {
      stack.push_back({kids[r], false});
      while (!stack.empty()) {
        auto [v, expanded] = stack.back();
        stack.pop_back();
        const auto vi = static_cast<std::size_t>(v);
        if (!expanded) {
          stack.push_back({v, true});
          for (std::uint32_t k = start[vi]; k < start[vi + 1]; ++k)
            stack.push_back({kids[k], false});
          continue;
        }
        for (std::uint32_t k = start[vi]; k < start[vi + 1]; ++k)
          key[vi] = std::min(key[vi], key[static_cast<std::size_t>(kids[k])]);
      }
    }
    auto by_key = [&](Node a, Node b) {
      return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
    };
    for (std::size_t v = 0; v <= nodes; ++v)
      std::sort(kids.begin() + start[v], kids.begin() + start[v + 1], by_key);

    // Depth first: each frame is a node's children still to lay out.
    std::vector<ThreadRow> rows;
    rows.reserve(in_.size());
    struct Frame {
      std::uint32_t next, end;
    };
    std::vector<Frame> frames;
    std::vector<bool> goes_on;  // by depth: the node there has a later sibling
    frames.push_back({start[nodes], start[nodes + 1]});
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next == f.end) {
        frames.pop_back();
        continue;
      }
      const Node v = kids[f.next++];
      const std::size_t depth = frames.size() - 1;  // roots at 0
      if (goes_on.size() <= depth) goes_on.resize(depth + 1);
      goes_on[depth] = f.next != f.end;
      if (is_article(v)) rows.push_back({static_cast<std::uint32_t>(v), marks(goes_on, depth)});
      const auto vi = static_cast<std::size_t>(v);
      if (start[vi] != start[vi + 1]) frames.push_back({start[vi], start[vi + 1]});
    }
    return rows;
  }

  static std::string marks(const std::vector<bool>& goes_on, std::size_t depth) {
    std::string out;
    if (depth == 0) return out;
    const std::size_t levels = static_cast<std::size_t>(kMarkLevels);
    const std::size_t first = depth > levels ? depth - levels + 1 : 1;
    for (std::size_t level = first; level < depth; ++level) out += goes_on[level] ? "\xB3 " : "  ";
    out += goes_on[depth] ? "\xC3>" : "\xC0>";
    return out;
  }

  const std::vector<ThreadInput>& in_;
  const Node n_;
  std::vector<Node> parent_;  // by node: articles first, then missing ones
  std::unordered_map<std::string_view, Node> ids_;
  std::vector<bool> has_references_;
  std::vector<Node> hang_;  // by article: its parent article or container, or kNone
  Node containers_ = 0;     // numbered n_ on
};

}  // namespace

std::string_view base_subject(std::string_view subject, bool* reply) {
  if (reply) *reply = false;
  for (;;) {
    while (!subject.empty() && is_blank(subject.front())) subject.remove_prefix(1);
    if (subject.size() >= 3 && lower(subject[0]) == 'r' && lower(subject[1]) == 'e' &&
        subject[2] == ':') {
      subject.remove_prefix(3);
      if (reply) *reply = true;
      continue;
    }
    break;
  }
  while (!subject.empty() && is_blank(subject.back())) subject.remove_suffix(1);
  return subject;
}

std::vector<ThreadRow> thread_order(const std::vector<ThreadInput>& articles) {
  return Builder(articles).build();
}

}  // namespace articles
