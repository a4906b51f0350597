#include "feeds/article/ArticleExtract.h"
#include "JoinedText.h"
#include "feeds/text/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <map>
#include <set>
#include <wctype.h>

namespace nd::feeds {
namespace {

// Binary mode keeps the bytes as stored, which matters for fixtures that are not UTF-8. A file
// that cannot be opened gives an empty string, not an error.
std::string Page(const std::string& name) {
  std::ifstream in(std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / "article_rules" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Texts(const Article& article) {
  std::vector<std::string> out;
  for (const auto& p : article.paragraphs) out.push_back(p.text);
  return out;
}

// Without a charset from the HTTP answer, the encoding has to come from the page's own bytes.
Article FromBytes(std::string_view bytes, const std::string& httpCharset = {}) {
  return ExtractArticle(PageToUtf8(bytes, httpCharset));
}

// A story long enough to be one, around the HTML under test.
std::string Story(const std::string& inside) {
  // The link in the nav element is there to be dropped: "Home" must never show up beside the
  // story. The two long paragraphs carry the page past the point where it would be too short to
  // count, whatever the fragment holds.
  return "<html><body><nav><a href=/>Home</a></nav><article>"
         "<p>The first paragraph of the story, with a comma, and long enough to count as one of its own.</p>" +
         inside + "<p>The last paragraph of the story, with a comma, and long enough to count as one of its own.</p>"
                  "</article></body></html>";
}

TEST(ArticleExtract, StructuredDataGivesTheBodyWhenTheMarkupHasNone) {
  // The title and the text both have to come out of the page's structured data, in story order and
  // split into paragraphs.
  const Article article = FromBytes(Page("structured.html"));
  EXPECT_EQ(article.title, "Harbour bridge reopens");
  EXPECT_EQ(Texts(article), (std::vector<std::string>{
                                "The harbour bridge reopened on Monday after two years of repairs, the council said.",
                                "Traffic was light at first, but by noon the queues reached the station \u2013 as before.",
                                "Engineers replaced every cable and 400 tonnes of steel."}));
}

TEST(ArticleExtract, StructuredDataCases) {
  const std::string s = "The ferry to the islands sails again from Monday, after the new pier passed its last "
                        "inspection, the operator said. Tickets cost the same as last year, and the first boat "
                        "leaves at seven.";
  const std::string deep = std::string(65, '[') + "{\"articleBody\":\"" + s + "\"}" + std::string(65, ']');
  const std::string deepEnough = std::string(63, '[') + "{\"articleBody\":\"" + s + "\"}" + std::string(63, ']');
  struct Case {
    std::string json, title, text;
  };
  const std::vector<Case> cases = {
      {R"({"@graph":[{"@type":"WebSite","name":"Example"},{"@type":"NewsArticle","headline":"Ferry","articleBody":")" +
           s + R"("}]})",
       "Ferry", s},
      {R"([{"@type":"BreadcrumbList"},{"@type":"BlogPosting","headline":"Ferry","articleBody":")" + s + R"("}])",
       "Ferry", s},
      // A line break left unescaped in the body, escapes, a surrogate pair, references in the headline.
      {"{\"headline\":\"Fish &amp; chips \\ud83d\\ude00\",\"articleBody\":\"" + s + "\n\n\\\"Quoted\\\" \\u00e9\"}",
       "Fish & chips \U0001F600", s + "|\"Quoted\" \u00e9"},
      // The longest body, the first headline; a headline that is no string is passed over.
      {R"({"headline":5,"articleBody":"Short.","x":{"headline":"First","articleBody":")" + s +
           R"("},"headline":"Second"})",
       "First", s},
      // What was read before the JSON breaks off stays read.
      {R"({"headline":"Ferry","articleBody":")" + s + R"(", "author": [{)", "Ferry", s},
      {deepEnough, "Page", s},
      {deep, "Page", ""},
      {std::string(100000, '['), "Page", ""},
  };
  for (const Case& c : cases) {
    const Article article = FromBytes("<html><head><title>Page</title><script type=\"application/ld+json\">" + c.json +
                                      "</script></head><body><div>Loading</div></body></html>");
    EXPECT_EQ(Joined(article), c.text) << c.json.substr(0, 80);
    if (!c.text.empty()) {
      EXPECT_EQ(article.title, c.title) << c.json.substr(0, 80);
    }
  }
}

TEST(ArticleExtract, ArticleElementKeepsTheStoryAndDropsWhatIsNot) {
  // windows-1252 by its <meta>; headline, byline, caption, menu, share box and footer are not the story.
  const Article article = FromBytes(Page("article-element.html"));
  EXPECT_EQ(article.title, "Caf\u00e9 owners protest rent rises - Example News");
  EXPECT_EQ(Texts(article),
            (std::vector<std::string>{
                "Owners of twelve caf\u00e9s on the old square closed their doors on Tuesday morning, saying the new "
                "rents would force them out of business within a year.",
                "A long dispute",
                "The landlord, a property fund, raised rents by 40 per cent in the autumn, citing repairs to the roofs "
                "and the drains, which the owners say were never made.",
                "\u201cWe have served this town for thirty years,\u201d said one owner.",
                "- Twelve caf\u00e9s closed",
                "- Rents up 40 per cent",
                "Year\tMonthly rent of a small caf\u00e9",
                "2025\t\u20ac1,200 a month",
                "2026\t\u20ac1,680 a month",
                "The council will meet the fund and the owners in January, a spokesman said, and hopes for an "
                "agreement before the spring."}));
}

TEST(ArticleExtract, CommentsRelatedListsAndSignUpBoxesAreLeftOut) {
  const Article article = FromBytes(Page("comments-related.html"));
  // This must stop the test when it fails, because the lines below index up to the third
  // paragraph.
  ASSERT_EQ(article.paragraphs.size(), 3u) << Joined(article);
  EXPECT_TRUE(article.paragraphs[0].text.starts_with("The night train to the valley runs again"));
  EXPECT_TRUE(article.paragraphs[2].text.starts_with("Passengers will board at nine"));
}

TEST(ArticleExtract, PagesWithoutAnArticleGiveNothing) {
  // The three-byte page needs its length given, or the leading NUL would make it an empty string.
  // The last page has 2,000 letters, so it is not refused for being short: its text is hidden.
  for (const std::string& page : {Page("no-article.html"), std::string(), std::string("\x00\x01\xff", 3),
                                 std::string("<html><body><p>Too short to be a story.</p></body></html>"),
                                 std::string("<html><body><div hidden>") + std::string(2000, 'x') + "</div></body></html>"}) {
    EXPECT_TRUE(FromBytes(page).paragraphs.empty()) << page.substr(0, 60);
  }
}

TEST(ArticleExtract, TextRules) {
  struct Case {
    const char* inside;
    const char* joined;  // what the story's middle becomes
  };
  const Case cases[] = {
      // Blocks never run their words together, inline elements never split them.
      {"<p>one</p><p>two<custom-box>three</custom-box>four</p>", "one|two|three|four"},
      {"<p>in<b>line</b> <a href=x>link</a><span>ed</span></p>", "inline linked"},
      // Every reference is decoded once: text that shows markup stays shown.
      {"<p>AT&amp;T &amp;lt;b&amp;gt; &lt;i&gt; caf&eacute; &#x263A;</p>", "AT&T &lt;b&gt; <i> caf\u00e9 \u263a"},
      // Control characters are left out, blanks made plain, an empty list item dropped.
      {"<p>bell\x07 tab\there\xc2\xa0nbsp\xe2\x80\x8b</p><ul><li></li></ul>", "bell tab here nbsp"},
      {"<h2>Subheading</h2><ol><li>first</li><li>second</li></ol>", "Subheading|1. first|2. second"},
      {"<blockquote>quoted words</blockquote><pre>  kept\n  as is</pre>", "quoted words|  kept\n  as is"},
      {"<script>var x = '<p>no</p>';</script><style>p{}</style><form><input value=no><button>No</button></form>"
       "<figure><img src=x><figcaption>A caption</figcaption></figure>",
       ""},
      // A short line of a name and a date is who wrote the story and when; a date in a sentence is
      // the story's.
      {"<div><span>Anna Weber</span> <span><time datetime=2025-01-13>13 January 2025, 21:37</time></span></div>", ""},
      {"<div>\u6e21\u8fba\u6d0b\u4ecb<time>2025\u5e741\u670813\u65e5 21\u664237\u5206</time></div>", ""},
      {"<p>The vote is on <time>Monday</time>.</p>", "The vote is on Monday."},
  };
  const std::string first = "The first paragraph of the story, with a comma, and long enough to count as one of its own.";
  const std::string last = "The last paragraph of the story, with a comma, and long enough to count as one of its own.";
  for (const Case& c : cases) {
    const std::string joined = Joined(FromBytes(Story(c.inside)));
    const std::string middle = std::string(c.joined);
    EXPECT_EQ(joined, first + "|" + (middle.empty() ? "" : middle + "|") + last) << c.inside;
  }
}

// A thread's opening post and its replies, each in a box of one kind: the post is the article, and
// the replies are not, even when they are longer, by their names or by their schema.org types. A
// page of questions and answers that no one signs is all text, and so is a commentary.
TEST(ArticleExtract, AThreadsOpeningPostIsTheArticle) {
  const std::string post = "Which of the two ferries to the islands is quicker in winter, when the short route closes, and "
                           "does either of them take bicycles? We are four, with two children, and stay a week.";
  auto reply = [](int n) {
    return "Reply " + std::to_string(n) + ": the slow ferry takes bicycles, and it sails twice a day all winter, "
           "but the fast one stops in November. Book early, as the slow one fills up, and bring warm clothes.";
  };
  struct Case {
    const char* name;
    std::string opening, replyOpening, close;
    bool repliesKept;
  };
  const Case cases[] = {
      {"replies by their names", "<div class=\"post\"><span class=author>ann</span><div class=message><p>",
       "<div class=\"post reply\"><span class=author>bob</span><div class=message><p>", "</p></div></div>", false},
      {"answers by their types", "<div itemscope itemtype=\"https://schema.org/Question\"><div class=body itemprop=text><p>",
       "<div itemprop=suggestedAnswer itemscope itemtype=\"https://schema.org/Answer\"><span itemprop=author>bob</span>"
       "<div class=body itemprop=text><p>",
       "</p></div></div>", false},
      {"posts as schema.org's forum postings, one after another",
       "<div itemscope itemtype=\"http://schema.org/DiscussionForumPosting\"><div class=post itemprop=articleBody><p>",
       "<div itemscope itemtype=\"http://schema.org/DiscussionForumPosting\"><div class=post itemprop=articleBody><p>",
       "</p></div></div>", false},
      {"answers no one signs", "<div class=faq><div class=question><p>", "<div class=faq><div class=answer><p>",
       "</p></div></div>", true},
      {"a commentary's parts", "<div class=\"commentary\"><span class=author>ann</span><div class=part><p>",
       "<div class=\"commentary\"><div class=part><p>", "</p></div></div>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = "<html><body><nav><a href=/>Forum</a></nav><div id=thread>" + c.opening + post + c.close;
    std::string want = post;
    for (int n = 1; n <= 4; ++n) {
      page += c.replyOpening + reply(n) + c.close;
      if (c.repliesKept) want += "|" + reply(n);
    }
    page += "</div></body></html>";
    EXPECT_EQ(Joined(FromBytes(page)), want);
  }
  // A story's box whose class says that it has comments is the story's, and its comments are not.
  const std::string story = "<p>The ferry to the islands sails again from Monday, after the new pier passed its last "
                            "inspection, the operator said.</p><p>Tickets cost the same as last year, and the first "
                            "boat leaves at seven, with a second at noon in the summer.</p>";
  const std::string page = "<html><body><article class=\"post has-comments\">" + story + "<ol class=comments>"
                           "<li class=comment><span class=author>bob</span><p>" + reply(1) + "</p></li>"
                           "<li class=comment><span class=author>eve</span><p>" + reply(2) + "</p></li></ol></article>"
                           "<div class=rail><div class=side><p>" + post + "</p></div></div></body></html>";
  EXPECT_EQ(Joined(FromBytes(page)), "The ferry to the islands sails again from Monday, after the new pier passed its "
                                     "last inspection, the operator said.|Tickets cost the same as last year, and the "
                                     "first boat leaves at seven, with a second at noon in the summer.");
}

// A thread's opening post as short as a line is its article where the page marks it as the body, as
// a forum's page for browsers without scripts does, though only there: the replies are not.
TEST(ArticleExtract, AShortOpeningPostMarkedAsTheBodyIsTheArticle) {
  auto posting = [](const std::string& who, const std::string& text) {
    return "<div itemscope itemtype=\"http://schema.org/DiscussionForumPosting\" class=topic-body><span "
           "itemprop=author>" + who + "</span><div class=post itemprop=articleBody><p>" + text + "</p></div></div>";
  };
  const std::string post = "Congratulations on the new release, and well done to everyone!";
  const std::string reply = "Thank you, and thanks to all of you who tested it, who wrote to us with what went wrong, "
                            "and who sent the fixes: it was a long year, and the next release is closer.";
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "without scripts only" : "shown");
    const std::string thread = "<div id=main><h1><a href=/t/1>Well done</a></h1>" + posting("ann", post) +
                               posting("bob", reply) + "</div>";
    const std::string page = "<html><body>" + std::string(hidden ? "<noscript>" : "") + thread +
                             (hidden ? "</noscript><div id=app></div>" : "") + "</body></html>";
    EXPECT_EQ(Joined(FromBytes(page)), post);
  }
}

// A story's first and last paragraphs where the page sets them apart: a lead before the story's box,
// beside it or one level up, and a last paragraph after an advertisement or a box of links.
TEST(ArticleExtract, TheLeadAndTheLastParagraphAreKept) {
  const std::string lead = "The town's old swimming pool opens again this summer, after three years of repairs that cost "
                           "twice what the council had planned.";
  const std::string last = "The pool opens on the first of June, and entry stays free for children under twelve, the "
                           "council said.";
  const std::string body = "<p>The repairs began in the spring of 2023, when a crack in the main basin let water into the "
                           "cellar, and the engineers found more.</p><p>Builders replaced the basin, the pumps and the "
                           "roof of the changing rooms, and the work ran a year late.</p><p>The council paid for it from "
                           "its reserves, with a grant from the region for the new pumps, which use less power.</p>";
  const std::string ad = "<div class=\"ad-slot\">Advertisement</div>";
  const std::string links = "<div class=\"more\"><a href=/a>Read more: the lido's history</a> <a href=/b>Summer "
                            "timetable</a> <a href=/c>Parking near the pool</a></div>";
  struct Case {
    const char* name;
    std::string page;
    bool leadKept, lastKept;
  };
  const Case cases[] = {
      {"a lead in a box before the story's",
       "<div class=page><h1>Pool reopens</h1><div class=standfirst>" + lead + "</div><div class=story>" + body +
           "<p>" + last + "</p></div></div>",
       true, true},
      {"a lead one level up",
       "<main><div class=top><div class=intro><p>" + lead + "</p></div></div><div class=columns><div class=story>" +
           body + "<p>" + last + "</p></div><div class=side></div></div></main>",
       true, true},
      {"the last paragraph after an advertisement",
       "<div class=story><p>" + lead + "</p><div class=text>" + body + "</div>" + ad + "<div class=text-end>" + last +
           "</div></div>",
       true, true},
      {"the last paragraph after a box of links",
       "<div class=main><div class=story><div class=text><p>" + lead + "</p>" + body + "</div></div>" + links +
           "<div class=closing>" + last + "</div></div>",
       true, true},
      {"the last paragraph after an advertisement, one level up",
       "<div class=page><div class=columns><div class=story><p>" + lead + "</p>" + body + "</div><div class=side>"
       "</div></div>" + ad + "<p class=closing>" + last + "</p></div>",
       true, true},
      // A line of links, a byline and a date are no lead.
      {"no lead of links or bylines",
       "<div class=page><div class=crumbs><a href=/>Home</a> &gt; <a href=/town>Town</a> &gt; <a href=/pools>Pools and "
       "parks of the town</a></div><div class=story><p>" + lead + "</p>" + body + "<p>" + last + "</p></div></div>",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string joined = Joined(FromBytes("<html><body><nav><a href=/>Home</a></nav>" + c.page + "</body></html>"));
    EXPECT_EQ(joined.starts_with(lead), c.leadKept) << joined;
    EXPECT_EQ(joined.ends_with(last), c.lastKept) << joined;
    EXPECT_EQ(joined.find("Advertisement"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("Read more"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("Home"), std::string::npos) << joined;
  }
}

// A landing page's body: the introduction at the end of its header, then sections of one kind, one
// of them a list that no paragraph scores; the line of links after them is not the body.
TEST(ArticleExtract, ALandingPagesSectionsAreItsBody) {
  const std::string intro = "Our town needs homes that people can afford, buses that run on time and parks for "
                            "everyone: this is how we will get there.";
  const std::string section = "<p>Rents have risen by a third in five years, and young families move away, as the "
                              "council's own figures show.</p><p>We will build four hundred homes on the old rail "
                              "yards, half of them for rent below the market.</p><p>The buses will run every ten "
                              "minutes on the main lines, from six in the morning until midnight.</p>";
  const std::string items = "<li>Four hundred new homes on the old rail yards, half of them for rent below the market "
                            "rate.</li><li>A bus every ten minutes on the main lines, and a night bus at the weekend.</li>"
                            "<li>A new park by the river, with a playground and a place to swim in summer.</li>";
  const std::string page = "<html><body><nav><a href=/>Home</a></nav><main><header><h1>Our plan</h1><p>" + intro +
                           "</p><div class=share></div></header><div class=box><div class=text>" + section +
                           "</div></div><div class=box><div class=text><h2>Three promises</h2><ol>" + items +
                           "</ol></div></div><div class=box><a href=/join>Join us</a> <a href=/give>Give</a></div>"
                           "</main></body></html>";
  const std::string joined = Joined(FromBytes(page));
  EXPECT_TRUE(joined.starts_with(intro)) << joined;
  EXPECT_NE(joined.find("Three promises|1. Four hundred new homes"), std::string::npos) << joined;
  EXPECT_TRUE(joined.ends_with("a place to swim in summer.")) << joined;
  // A list of features, each a picture, a heading of its own, a sentence and a link to learn more,
  // is the page's body, not a list of cards that lead elsewhere.
  const char* features[][2] = {{"Maps", "Plan a walk on maps that show every path, bench and fountain of the town's parks."},
                               {"Timetables", "See when the next bus leaves from any stop, and where it is right now."},
                               {"Alerts", "Hear of road works and closed stops on your way before you leave home."},
                               {"Tickets", "Buy a ticket for the bus or the ferry and show it on your phone."},
                               {"Bikes", "Find a free bike to hire near you, and see how many are left at each stand."},
                               {"Taxis", "Call a taxi to where you stand, and see what the ride will cost before it comes."}};
  std::string list;
  for (const auto& f : features) {
    list += std::string("<li class=feature><a href=/video><img src=/shot.jpg></a><h2>") + f[0] + "</h2><p>" + f[1] +
            "</p><a href=/learn>Learn more about " + f[0] + "</a></li>";
  }
  const std::string app = Joined(FromBytes("<html><body><nav><a href=/>Home</a></nav><main><section class=intro><header><h1>"
                                           "Welcome</h1><p>Get to know the app that takes you round the town, by bus, by "
                                           "bike or on foot.</p></header><ul class=features>" + list + "</ul><div "
                                           "class=notice><h4>Important</h4><p>The app needs an account with the "
                                           "transport company, which is free, to buy tickets. Sign in with the account "
                                           "you have, or make one in a minute with your mail address.</p></div>"
                                           "</section></main></body></html>"));
  for (const auto& f : features) EXPECT_NE(app.find(f[1]), std::string::npos) << app;
}

// A product's description is the article, not the page around it: not the seller's terms, though
// the boxes around the description score nearly as well by their names, nor a grid of other
// products' cards, a column of teasers or buyers' short reviews, though they have more text or score
// better than the description.
TEST(ArticleExtract, AProductsDescriptionIsTheArticle) {
  const std::string description = "<p>A hand-made oak chair, oiled, with a woven seat of paper cord, made in our "
                                  "workshop by the river.</p><p>It seats one adult, weighs six kilos, and comes "
                                  "assembled, wrapped in card, not plastic.</p><p>Every chair is made to order in the "
                                  "workshop and takes about three weeks to make and dry before it is sent.</p><p>The "
                                  "oil is a mix of linseed and beeswax that we make ourselves from local wax.</p>";
  const std::string terms = "<div class=terms><h3>Delivery</h3><ul><li>Collection from the workshop: yes</li><li>Courier "
                            "within the country: yes</li><li>Courier abroad: no</li></ul><h3>Payment</h3><ul><li>Cash on "
                            "collection: yes</li><li>Bank transfer: yes</li><li>Cards: no</li></ul></div>";
  std::string cards;
  for (int n = 1; n <= 8; ++n) {
    cards += "<div class=card><a href=/chair" + std::to_string(n) + "><img src=/chair.jpg>Garden chair, model " +
             std::to_string(n) + "</a><p>A light folding chair of beech for the garden or the balcony.</p>"
             "<span class=price>" + std::to_string(40 + n) + " euros</span></div>";
  }
  std::string teasers;  // each a title that links and a line on what it is
  for (int n = 1; n <= 5; ++n) {
    teasers += "<p class=teaser><a href=/tool" + std::to_string(n) + ">Tool " + std::to_string(n) + "</a> <span>A free "
               "program for the workshop, which plans cuts, joints and glue-ups, and prints a list of parts.</span></p>";
  }
  auto product = [&](const std::string& kind) {
    return "<h1>Oak chair</h1><div class=price>Price: 240 euros</div><h2>Description</h2><div class=" + kind + ">" +
           description + "</div>";
  };
  struct Case {
    const char* name;
    std::string body;
  };
  std::string reviews;  // each signed by a link to its writer, beside the writer's picture
  for (int n = 1; n <= 4; ++n) {
    reviews += "<li class=opinion><a href=/people/" + std::to_string(n) + "><img src=/face.png></a><div class=text><a "
               "href=/people/" + std::to_string(n) + ">Ann Whitfield " + std::to_string(n) + "</a> 6 Aug, 2019<div "
               "class=words>Sturdy, well made, nicely wrapped, and, yes, comfortable.</div></div></li>";
  }
  const Case cases[] = {
      {"terms in boxes around the description",
       "<div id=page-main><div id=main-content><div class=content-wrap><div class=main-holder>" + product("description-text") + terms +
           "</div></div></div></div>"},
      {"a grid in the page's box", "<div class=page><div class=product>" + product("description") +
                                       "</div><div class=others><h2>You may also like</h2><div class=grid>" + cards +
                                       "</div></div></div>"},
      {"titled teasers in the column beside", "<div class=product>" + product("description") +
                                                  "</div><div class=column><div class=downloads>" + teasers +
                                                  "</div></div>"},
      {"a grid beside the product, named as the page's content", "<div class=product>" + product("description") + "</div><div class=listing-content>" + cards + "</div>"},
      {"buyers' short reviews that score better than the description",
       "<div class=shop><div class=product>" + product("description") + "</div><div class=opinions><ul class=list>" +
           reviews + "</ul></div></div>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Joined(FromBytes("<html><body><nav><a href=/>Shop</a></nav>" + c.body + "</body></html>")),
              "A hand-made oak chair, oiled, with a woven seat of paper cord, made in our workshop by the river.|It "
              "seats one adult, weighs six kilos, and comes assembled, wrapped in card, not plastic.|Every chair is "
              "made to order in the workshop and takes about three weeks to make and dry before it is sent.|The oil "
              "is a mix of linseed and beeswax that we make ourselves from local wax.");
  }
}

// A lead in the story's header beside its headline, or after the headline and before the body's
// box with bylines, dates and tools between, is kept; the one that repeats the page's description
// whatever its look. A site's banner that repeats the description before the headline, and a list of
// teasers between the headline and the story, are no lead.
TEST(ArticleExtract, TheLeadAfterTheHeadlineIsKept) {
  const std::string lead = "Three years after the floods, the valley's farmers sow again, and most of them say the "
                           "harvest will be their best in a decade.";
  const std::string body = "<p>The river broke its banks in the autumn of 2021, and the water stood on the fields for "
                           "weeks, leaving a crust of silt and stones behind.</p><p>Most farms were cleared by the "
                           "following spring, with help from the army and from neighbours, who lent machines.</p><p>The "
                           "region paid half of the seed, and the banks waited a year for their loans.</p>";
  const std::string meta = "<meta name=description content=\"" + lead + "\">";
  const std::string tools = "<div class=tools><span>Listen</span> <span>4 min</span></div><p class=byline>By Ann Field, "
                            "in the valley</p><time>2 May 2024</time>";
  struct Case {
    const char* name;
    std::string head, page;
    bool leadKept;
  };
  const Case cases[] = {
      {"in the header beside the headline", "",
       "<article><header><h1>Farmers sow again</h1><p class=lead>" + lead + "</p>" + tools +
           "<figure><img src=a.jpg><figcaption>The valley in May.</figcaption></figure></header><div class=body>" + body +
           "</div></article>",
       true},
      {"after the headline, a few levels above the body's box", "",
       "<main><div class=top><h1>Farmers sow again</h1><div><div>" + lead + "</div>" + tools +
           "</div></div><div class=wrap><section><div class=columns><div class=text>" + body +
           "</div></div></section></div></main>",
       true},
      {"repeating the description, no sentence's end", meta,
       "<article><div class=story-header><h1>Farmers sow again</h1><div class=deck>" +
           lead.substr(0, lead.size() - 1) + "</div><div class=share><a href=/s>Share</a></div></div><div class=x><div "
           "class=body>" + body + "</div></div></article>",
       true},
      {"a banner with the description before the headline", meta,
       "<div class=site><p>" + lead + "</p></div><article><h1>Farmers sow again</h1><div class=body>" + body +
           "</div></article>",
       false},
      {"a subtitle the page put in a heading", meta,
       "<article><h1>Farmers sow again</h1><h2><p>" + lead + "</p></h2>" + tools + "<div class=x><div class=body>" + body +
           "</div><div class=side><img src=s.png></div></div></article>",
       false},
      {"a list of teasers between the headline and the story", "",
       "<article><h1>Farmers sow again</h1><ul class=teasers><li><a href=/t1>" + lead + "</a></li><li><p>" + lead +
           "</p></li></ul><div class=body>" + body + "</div></article>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string joined = Joined(FromBytes("<html><head><title>Farmers sow again</title>" + c.head +
                                                "</head><body><nav><a href=/>Home</a></nav>" + c.page + "</body></html>"));
    EXPECT_EQ(joined.find(lead.substr(0, 40)) != std::string::npos, c.leadKept) << joined;
    EXPECT_NE(joined.find("The river broke its banks"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("By Ann Field"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("Home"), std::string::npos) << joined;
  }
}

// A story that puts each paragraph in a box of its own keeps a sentence with a link in it; a box
// of the same kind that is a line of links goes.
TEST(ArticleExtract, ASentenceWithALinkInItsOwnBoxIsKept) {
  auto block = [](const std::string& inner) {
    return "<div class=text-block><div class=inner><div class=wrap><p>" + inner + "</p></div></div></div>";
  };
  const std::string page =
      "<html><body><article><h1>The alliance</h1>" +
      block("The alliance was founded in 1949 by twelve countries, and it has grown to thirty-two members since then.") +
      block("Its members promise to defend one another, and they meet every year to agree on the plans for that.") +
      block("It also <a href=/plans>co-ordinates military plans</a> and carries out joint exercises, some of them at sea.") +
      block("Most members spend at least two per cent of their output on defence, and several spend much more.") +
      block("Read more: <a href=/other>The summit in the capital and what the members agreed on there</a>") +
      block("The next summit is to be held in the summer, and the members will talk about spending again.") +
      "</article></body></html>";
  const std::string joined = Joined(FromBytes(page));
  EXPECT_NE(joined.find("It also co-ordinates military plans"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("Read more"), std::string::npos) << joined;
  EXPECT_NE(joined.find("The next summit"), std::string::npos) << joined;
}

// A start tag's attributes past the first 64 are not read, as the HTML parser splits them: the 65th
// here hides the paragraph, the 64th does. What a comment, a script or a quoted value holds is no
// start tag.
TEST(ArticleExtract, AStartTagsAttributesPastTheFirst64AreNotRead) {
  auto attributes = [](int count, const std::string& kind) {
    std::string out;
    for (int k = 0; k < count; ++k) {
      out += " a" + std::to_string(k);
      if (kind == "quoted") out += "='x > y'";
      if (kind == "bare") out += "=1";
    }
    return out;
  };
  const std::string hidden = "The hidden paragraph, which is long enough to be one of the story's own.";
  struct Case {
    const char* name;
    std::string inside;
    bool shown;
  };
  const Case cases[] = {
      {"names only", "<p" + attributes(64, "names") + " hidden>" + hidden + "</p>", true},
      {"quoted values holding '>'", "<p" + attributes(64, "quoted") + " hidden>" + hidden + "</p>", true},
      {"values without quotes", "<p" + attributes(64, "bare") + " hidden>" + hidden + "</p>", true},
      {"the 64th is read", "<p" + attributes(63, "quoted") + " hidden>" + hidden + "</p>", false},
      {"after a comment and a script", "<!-- <p x=\" --><script>var s = '<p x=\"';</script><p" + attributes(64, "names") +
                                           " hidden>" + hidden + "</p><p title=\"\">end</p>",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string joined = Joined(FromBytes(Story(c.inside)));
    EXPECT_EQ(joined.find(hidden) != std::string::npos, c.shown) << joined;
  }
}

TEST(ArticleExtract, TheEncodingComesFromTheMarkTheAnswerOrTheMeta) {
  // Here 0xE9 and 0xE8 stand alone, which is not valid UTF-8, so these bytes cannot be mistaken
  // for it.
  const std::string latin = Story("<p>caf\xe9 cr\xe8me</p>");
  struct Case {
    std::string bytes;
    std::string httpCharset;
    const char* encoding;
  };
  // The rows set the sources against each other. The byte order mark wins over both the HTTP
  // charset and the meta, and text that is valid UTF-8 wins over a meta that says otherwise. A
  // page labelled iso-8859-1 is reported and read as windows-1252.
  const Case cases[] = {
      {"<meta charset=\"iso-8859-1\">" + latin, "", "windows-1252"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">" + latin, "", "windows-1252"},
      {latin, "windows-1252", "windows-1252"},
      {"\xEF\xBB\xBF<meta charset=\"windows-1252\">" + Story("<p>caf\xc3\xa9 cr\xc3\xa8me</p>"), "windows-1252", "UTF-8"},
      // A page saved as UTF-8 that kept its old <meta>.
      {"<meta charset=\"windows-1252\">" + Story("<p>caf\xc3\xa9 cr\xc3\xa8me</p>"), "", "UTF-8"},
  };
  for (const Case& c : cases) {
    std::string encoding;
    const Article article = ExtractArticle(PageToUtf8(c.bytes, c.httpCharset, &encoding));
    EXPECT_EQ(encoding, c.encoding) << c.bytes.substr(0, 70);
    // The reported name alone would not show that the bytes were converted by it, so the accented
    // words are looked for as well.
    EXPECT_NE(Joined(article).find("caf\u00e9 cr\u00e8me"), std::string::npos) << Joined(article);
  }
  // Bytes that are no UTF-8 at all become U+FFFD, a NUL (no character of a document) is dropped, and
  // the text goes on.
  const Article broken = ExtractArticle(PageToUtf8(Story(std::string("<p>bad \xff\xfe byte \0 and on</p>", 26)), "utf-8"));
  // Each bad byte gets its own U+FFFD, hence two. Dropping the NUL leaves a blank on both sides,
  // and the pair shrinks to one.
  EXPECT_NE(Joined(broken).find("bad \uFFFD\uFFFD byte and on"), std::string::npos) << Joined(broken);
}

// A file of the corpus: `folder` is a manifest page's folder under tests/fixtures.
std::string Corpus(const std::string& folder, const char* file) {
  std::ifstream in(std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / folder / file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a file of tests/fixtures/pages (MANIFEST, PINS), each split at its tabs; comments and
// empty lines left out.
std::vector<std::vector<std::string>> TabLines(const char* name) {
  std::ifstream in(std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / "pages" / name);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    lines.push_back(std::move(fields));
  }
  return lines;
}

// Scripts written without spaces between words (Thai, Lao, Myanmar, Khmer, kana, CJK ideographs):
// each character is a word of its own.
bool Unspaced(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// A letter or digit of a word: the C library's UTF-8 letters and digits and the underscore, less the
// combining marks it counts as letters (of Latin, Cyrillic, Hebrew, Arabic, Devanagari, Bengali) and
// the circled letters, and with the superscript digits, fractions and circled numbers: the characters
// of Python's \w, which bench/article_bench.py counts words by.
bool WordCharacter(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kMarks[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05C7}, {0x0610, 0x061A},
                                     {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06ED}, {0x0900, 0x0903},
                                     {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0983},
                                     {0x09BC, 0x09D7}, {0x24B6, 0x24E9}};
  static constexpr Range kNumbers[] = {{0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x00BC, 0x00BE}, {0x2070, 0x2070},
                                       {0x2074, 0x2079}, {0x2080, 0x2089}, {0x2150, 0x215F}, {0x2460, 0x249B},
                                       {0x24EA, 0x24FF}, {0x2776, 0x2793}};
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) || c == '_';
  for (const Range& r : kNumbers) {
    if (c >= r.first && c <= r.last) return true;
  }
  for (const Range& r : kMarks) {
    if (c >= r.first && c <= r.last) return false;
  }
  return utf8 != locale_t{} && iswalnum_l(static_cast<wint_t>(c), utf8);
}

// The words of a text as a bag, as bench/article_bench.py counts them: runs of letters and digits,
// lower-cased, and in the unspaced scripts each character one word.
void AddWords(std::string_view text, std::map<std::string, std::size_t>& words) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::string word;
  const auto append = [&word](char32_t c) {
    if (c < 0x80) {
      word.push_back(static_cast<char>(std::tolower(static_cast<int>(c))));
    } else {
      AppendUtf8(word, utf8 != locale_t{} ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c);
    }
  };
  const auto end = [&] {
    if (!word.empty()) ++words[word];
    word.clear();
  };
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = NextCodePoint(text, at);
    if (Unspaced(c)) {
      end();
      append(c);
      end();
    } else if (WordCharacter(c)) {
      append(c);
    } else {
      end();
    }
  }
  end();
}

// The text of an expected page as bench/article_bench.py reads it: everything but tags, comments,
// scripts and styles, character references decoded, block elements kept apart.
std::string ExpectedText(std::string_view html) {
  static const std::set<std::string, std::less<>> kBlocks = {
      "p",  "div", "br", "li", "ul", "ol", "h1",  "h2",    "h3",   "h4",     "h5",      "h6",         "blockquote", "pre",
      "table", "tr", "td", "th", "section", "article", "figure", "figcaption", "dt", "dd", "hr"};
  std::string text;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t open = html.find('<', at);
    text += DecodeCharacterReferences(html.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at));
    if (open == std::string_view::npos) break;
    if (html.substr(open, 4) == "<!--") {
      const std::size_t close = html.find("-->", open + 4);
      at = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    std::size_t close = open + 1;
    for (char quote = 0; close < html.size() && (quote || html[close] != '>'); ++close) {
      if (quote ? html[close] == quote : html[close] == '"' || html[close] == '\'') quote = quote ? 0 : html[close];
    }
    std::size_t name = open + 1 + (open + 1 < html.size() && html[open + 1] == '/');
    std::string tag;
    for (; name < close && std::isalnum(static_cast<unsigned char>(html[name])); ++name) {
      tag.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[name]))));
    }
    at = close + 1;
    if (kBlocks.contains(tag)) text += '\n';
    if ((tag == "script" || tag == "style") && html[open + 1] != '/') {
      const std::size_t end = html.find("</" + tag, at);
      at = end == std::string_view::npos ? html.size() : end;
    }
  }
  return text;
}

std::map<std::string, std::size_t> Words(std::string_view text) {
  std::map<std::string, std::size_t> words;
  AddWords(text, words);
  return words;
}

std::map<std::string, std::size_t> Words(const std::vector<Paragraph>& text) {
  std::map<std::string, std::size_t> words;
  for (const Paragraph& p : text) AddWords(p.text, words);
  return words;
}

// How well two bags of words agree: the harmonic mean of the share of `got` that is in `want` and
// the share of `want` that is in `got`.
double Overlap(const std::map<std::string, std::size_t>& got, const std::map<std::string, std::size_t>& want) {
  std::size_t common = 0, gotCount = 0, wantCount = 0;
  for (const auto& [word, count] : got) {
    gotCount += count;
    if (const auto w = want.find(word); w != want.end()) common += std::min(count, w->second);
  }
  for (const auto& entry : want) wantCount += entry.second;
  if (common == 0) return 0;
  const double precision = static_cast<double>(common) / static_cast<double>(gotCount);
  const double recall = static_cast<double>(common) / static_cast<double>(wantCount);
  return 2 * precision * recall / (precision + recall);
}

TEST(ArticleExtract, CorpusWordsAreCountedPerScript) {
  struct Case {
    const char* text;
    std::map<std::string, std::size_t> words;
  };
  const Case cases[] = {
      {"Zażółć GĘŚLĄ jaźń, zażółć!", {{"zażółć", 2}, {"gęślą", 1}, {"jaźń", 1}}},
      {"Москва́ — столица России", {{"москва", 1}, {"столица", 1}, {"россии", 1}}},
      {"l’article «dernier» 2½ m² x_y", {{"l", 1}, {"article", 1}, {"dernier", 1}, {"2½", 1}, {"m²", 1}, {"x_y", 1}}},
      {"東京は晴れ。ok", {{"東", 1}, {"京", 1}, {"は", 1}, {"晴", 1}, {"れ", 1}, {"ok", 1}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::size_t> words;
    AddWords(c.text, words);
    EXPECT_EQ(words, c.words) << c.text;
  }
}

// Each page of the corpus (tests/fixtures/pages/MANIFEST: real sites' pages in many languages, each
// with the text a reader view keeps) keeps at least the word F1 against its expected text that
// tests/fixtures/pages/PINS holds for it, its figure when pinned less 0.002 (what another version of
// libxml2 may change), measured as bench/article_bench.py measures it: a change of the scoring that
// loses one page's story, or brings its comments in, shows here by the page's name. After a change
// that moved pages, `bench/run article pins` writes today's figures into PINS.
TEST(ArticleExtract, EachCorpusPageKeepsItsText) {
  std::map<std::string, double> pinned;
  for (const auto& fields : TabLines("PINS")) {
    ASSERT_EQ(fields.size(), 2u) << "PINS wants a folder and a figure on each line";
    pinned[fields[0]] = std::stod(fields[1]);
  }
  const auto manifest = TabLines("MANIFEST");
  ASSERT_FALSE(manifest.empty());
  const bool print = std::getenv("NEWSDAWN_CORPUS_FIGURES") != nullptr;
  for (const auto& fields : manifest) {
    const std::string& folder = fields[0];
    SCOPED_TRACE(folder);
    const Article article = FromBytes(Corpus(folder, "source.html"));
    const double overlap = Overlap(Words(article.paragraphs), Words(ExpectedText(Corpus(folder, "expected.html"))));
    const auto pin = pinned.find(folder);
    if (print) {
      std::printf("    %-44s %.6f  (pinned %s)\n", folder.c_str(), overlap,
                  pin == pinned.end() ? "no" : std::to_string(pin->second).substr(0, 5).c_str());
    }
    if (pin == pinned.end()) {
      ADD_FAILURE() << "a page of the manifest with no figure pinned in PINS: " << overlap;
      continue;
    }
    EXPECT_GE(overlap, pin->second) << "its words' F1 against the expected text fell";
  }
}

TEST(ArticleExtract, WordCount) {
  // Three words, two parted by a line feed, and none in a paragraph of blanks make 5; the doubled
  // blank adds no empty word.
  EXPECT_EQ(WordCount({{"one two  three", false}, {"four\nfive", false}, {"   ", false}}), 5u);
  EXPECT_EQ(WordCount({}), 0u);
}

}  // namespace
}  // namespace nd::feeds
