/*
 * Turns a link as a feed writes it into an absolute address. ResolveReference splits both
 * addresses into views of the caller's text, picks each part from the reference or the base,
 * cleans the path of dot segments and joins the parts into a new string. The views in Parts hold
 * only as long as the text they were cut from. HostOf works on its own, by plain searches, and
 * does not use the split.
 */
#include "feeds/read/UrlReference.h"

#include <cctype>
#include <optional>

namespace nd::feeds {

namespace {

// The five parts of RFC 3986 section 3; an absent part differs from an empty one ("a?" has a query).
struct Parts {
  std::optional<std::string_view> scheme, authority, query, fragment;
  std::string_view path;
};

Parts Split(std::string_view s) {
  Parts p;
  if (HasScheme(s)) {
    const auto colon = s.find(':');
    p.scheme = s.substr(0, colon);
    s.remove_prefix(colon + 1);
  }
  if (const auto hash = s.find('#'); hash != std::string_view::npos) {
    p.fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  if (const auto question = s.find('?'); question != std::string_view::npos) {
    p.query = s.substr(question + 1);
    s = s.substr(0, question);
  }
  if (s.starts_with("//")) {
    const auto end = s.find('/', 2);
    p.authority = s.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
  }
  p.path = s;
  return p;
}

// RFC 3986 5.2.4: "." and ".." segments taken out, in one pass over the input.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Takes back the last segment written: for "/a/b/../c", `out` shrinks from "/a/b" to "/a"
      // and ends as "/a/c". With `out` empty there is nothing to erase, so a ".." above the root
      // just disappears.
      const auto last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 to pass the segment's own leading '/': of "/a/b", "/a" is moved and
      // "/b" stays for the next round.
      const auto next = in.find('/', 1);
      const std::size_t n = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, n));
      in.remove_prefix(n);
    }
  }
  return out;
}

std::string Joined(const Parts& p, const std::string& path) {
  std::string out;
  if (p.scheme) out.append(*p.scheme).push_back(':');
  if (p.authority) out.append("//").append(*p.authority);
  out += path;
  if (p.query) out.append("?").append(*p.query);
  if (p.fragment) out.append("#").append(*p.fragment);
  return out;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

bool HasScheme(std::string_view reference) {
  if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0]))) return false;
  for (std::size_t i = 1; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') return true;
    // A character no scheme may hold ends the search, so the colon in "a/b:c" does not make a
    // scheme.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::string ResolveReference(std::string_view base, std::string_view reference) {
  reference = Trimmed(reference);
  base = Trimmed(base);
  const Parts r = Split(reference);
  if (r.scheme) {
    Parts t = r;
    return Joined(t, RemoveDotSegments(r.path));
  }
  if (!HasScheme(base)) return std::string(reference);
  const Parts b = Split(base);
  Parts t;
  t.scheme = b.scheme;
  // The base's own fragment is not carried over, whichever branch follows.
  t.fragment = r.fragment;
  std::string path;
  if (r.authority) {
    t.authority = r.authority;
    path = RemoveDotSegments(r.path);
    t.query = r.query;
  } else {
    t.authority = b.authority;
    if (r.path.empty()) {
      path = std::string(b.path);
      t.query = r.query ? r.query : b.query;
    } else {
      if (r.path.starts_with('/')) {
        path = RemoveDotSegments(r.path);
      } else {
        // 5.2.3: merged with the base's path up to its last "/".
        std::string merged;
        if (b.authority && b.path.empty()) {
          merged = "/";
        } else {
          const auto slash = b.path.rfind('/');
          // The base path "/feeds/news.xml" gives "/feeds/"; with "../2026/story" that is
          // "/feeds/../2026/story", which becomes "/2026/story". A base path without any '/' adds
          // nothing.
          if (slash != std::string_view::npos) merged = std::string(b.path.substr(0, slash + 1));
        }
        merged += r.path;
        path = RemoveDotSegments(merged);
      }
      t.query = r.query;
    }
  }
  return Joined(t, path);
}

std::string HostOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view host = url.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return std::string(host);
}

}  // namespace nd::feeds
