// Times the feed tool's article extraction inside one process, so that its start-up is left out:
// for each page given, the best of N rounds of decoding and extracting, in seconds, one a line.
//
//   article_timing ROUNDS PAGE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "feeds/article/ArticleExtract.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: article_timing ROUNDS PAGE...\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::size_t words = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
      const auto start = std::chrono::steady_clock::now();
      const nd::feeds::Article article = nd::feeds::ExtractArticle(nd::feeds::PageToUtf8(bytes, {}));
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      words += nd::feeds::WordCount(article.paragraphs);
    }
    std::printf("%.9f\n", best);
  }
  return words == 0 ? 1 : 0;
}
