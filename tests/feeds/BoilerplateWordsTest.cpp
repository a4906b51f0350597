/*
 * Checks how article extraction tells a story from the boilerplate around it by words in German,
 * French, Spanish, Polish and a few other languages. The first three tests call the word functions
 * directly, on labels, on class and id names and on credit lines. The others put a fixed
 * three-paragraph story into a page, add boxes before, inside or after it, run ExtractArticle and
 * compare the blocks, joined by "|", with the story's own paragraphs. The same Story is both input
 * and expected output, so the comparison must use the one the page was built from.
 */
#include "feeds/article/BoilerplateWords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "feeds/article/ArticleExtract.h"
#include "JoinedText.h"

namespace nd::feeds {
namespace {

using extraction::Bit;
using extraction::Boilerplate;

// The paragraphs go into HTML unescaped and are compared word for word with what comes out, so
// they must hold no markup characters such as "<" or "&".
struct Story {
  std::string lead, middle, last;
};

// Besides its turn in the box tests, this story is the frame for the test of headings that stay,
// so its paragraphs must not read like labels or credit lines themselves.
const Story kGerman = {
    "Der Stadtrat hat am Dienstag beschlossen, die alte Br\u00fccke \u00fcber den Fluss bis zum Herbst zu sanieren, "
    "obwohl die Kosten gestiegen sind.",
    "Die Arbeiten beginnen im Mai, und w\u00e4hrend der Bauzeit fahren die Busse \u00fcber die Umgehungsstra\u00dfe, wie "
    "die Verwaltung mitteilte.",
    "Anwohner hatten seit Jahren \u00fcber Risse im Beton geklagt, doch erst ein Gutachten im Winter brachte die "
    "Entscheidung."};
const Story kFrench = {
    "Le conseil municipal a vot\u00e9 mardi la r\u00e9novation du vieux pont, malgr\u00e9 un co\u00fbt en hausse de "
    "vingt pour cent depuis l\u2019hiver.",
    "Les travaux commenceront en mai, et les bus passeront par la rocade pendant toute la dur\u00e9e du chantier, "
    "selon la mairie.",
    "Les riverains se plaignaient depuis des ann\u00e9es des fissures dans le b\u00e9ton, mais il a fallu une "
    "expertise pour d\u00e9cider."};
const Story kSpanish = {
    "El ayuntamiento aprob\u00f3 el martes la reforma del viejo puente, a pesar de que el coste ha subido un veinte "
    "por ciento este a\u00f1o.",
    "Las obras empezar\u00e1n en mayo, y los autobuses circular\u00e1n por la carretera de circunvalaci\u00f3n "
    "mientras duren, seg\u00fan el consistorio.",
    "Los vecinos se quejaban desde hace a\u00f1os de las grietas del hormig\u00f3n, pero hizo falta un informe "
    "t\u00e9cnico para decidir."};
const Story kPolish = {
    "Rada miasta zdecydowa\u0142a we wtorek o remoncie starego mostu, cho\u0107 koszty wzros\u0142y o jedn\u0105 "
    "pi\u0105t\u0105 od zimy.",
    "Prace rozpoczn\u0105 si\u0119 w maju, a autobusy b\u0119d\u0105 je\u017adzi\u0107 obwodnic\u0105 przez ca\u0142y "
    "czas budowy, poinformowa\u0142 urz\u0105d.",
    "Mieszka\u0144cy od lat skar\u017cyli si\u0119 na p\u0119kni\u0119cia betonu, ale dopiero ekspertyza "
    "przes\u0105dzi\u0142a o decyzji."};

// The story's three paragraphs in an article, `before` after its headline, `inside` between its
// second and third paragraph, `after` after its end.
std::string Page(const Story& s, const std::string& before, const std::string& inside, const std::string& after) {
  // Neither the navigation's "Start" nor the headline appears in an expected text, so each page
  // also checks that those two stay out of the joined paragraphs.
  return "<html><body><nav><a href=/>Start</a></nav><article><h1>Headline</h1>" + before + "<p>" + s.lead + "</p><p>" +
         s.middle + "</p>" + inside + "<p>" + s.last + "</p>" + after + "</article></body></html>";
}

// The story's first two paragraphs, and `end` where its last would be.
std::string PageWithout(const Story& s, const std::string& end) {
  // The last paragraph is missing on purpose: a test that expects it must bring it within `end`,
  // where it can stand in a box of its own.
  return "<html><body><nav><a href=/>Start</a></nav><article><h1>Headline</h1><p>" + s.lead + "</p><p>" + s.middle + "</p>" +
         end + "</article></body></html>";
}

// Builds a list in which each item is nothing but a link, the shape of a list of other stories.
// Titles are put in unescaped.
std::string Links(const std::vector<std::string>& titles) {
  std::string out = "<ul>";
  // The index keeps the addresses apart: three titles link to /s0, /s1 and /s2.
  for (std::size_t i = 0; i < titles.size(); ++i) out += "<li><a href=\"/s" + std::to_string(i) + "\">" + titles[i] + "</a></li>";
  return out + "</ul>";
}

// A comment thread: a name and a date above each comment.
std::string Thread(const std::string& heading, const std::vector<std::string>& comments) {
  std::string out = "<section><h2>" + heading + "</h2>";
  // The comment's length in bytes makes the reader's name, so a comment of 100 bytes is by
  // leser_100, and two of equal length would share a name.
  for (const std::string& c : comments) out += "<div><p><b>leser_" + std::to_string(c.size()) + "</b> 03.05.2026</p><p>" + c + "</p></div>";
  return out + "</section>";
}

// A label must be the whole text once case, outer blanks, punctuation and a count are set aside:
// "3 Kommentare" and "  KOMMENTARE (12):" match, while "Kommentare zur Lage" has words left over
// and does not.
TEST(BoilerplateWords, LabelsAreKnownInAnyCaseWithoutTheirPunctuation) {
  struct Case {
    const char* text;
    std::optional<Boilerplate> kind;
  };
  // Capitals such as those in "ÄHNLICHE ARTIKEL" and "UDOSTĘPNIJ" need case folding beyond ASCII,
  // and the ellipsis, the full-width colon and the CJK brackets must be dropped as punctuation
  // just as ":" is.
  const std::vector<Case> cases = {
      {"Kommentare", Boilerplate::Comments},
      {"  KOMMENTARE (12):", Boilerplate::Comments},
      {"3 Kommentare", Boilerplate::Comments},
      {"\u00c4HNLICHE ARTIKEL", Boilerplate::Related},
      {"Das k\u00f6nnte Sie auch interessieren \u2026", Boilerplate::Related},
      {"\u00c0 LIRE AUSSI :", Boilerplate::Related},
      {"Czytaj TAK\u017bE", Boilerplate::Related},
      {"UDOST\u0118PNIJ", Boilerplate::Share},
      {"Compartir en:", Boilerplate::Share},
      {"Share this", Boilerplate::Share},
      {"COMENTARIOS", Boilerplate::Comments},
      {"\u041a\u043e\u043c\u043c\u0435\u043d\u0442\u0430\u0440\u0438\u0438", Boilerplate::Comments},
      {"Datenschutz", Boilerplate::Cookies},
      {"【関連記事】", Boilerplate::Related},
      {"相关阅读：", Boilerplate::Related},
      {"เรื่องที่เกี่ยวข้อง", Boilerplate::Related},
      // Not labels: the words of a story's own heading, and a word alone that heads opinion pieces.
      {"Kommentare zur Lage", std::nullopt},
      {"Mehr zum Thema Verkehr", std::nullopt},
      {"Kommentar", std::nullopt},
      {"Teilen und herrschen", std::nullopt},
      {"", std::nullopt},
  };
  // The optionals are compared as such, so an expected nullopt fails if any kind at all is found.
  for (const Case& c : cases) EXPECT_EQ(extraction::LabelOf(c.text), c.kind) << c.text;
  // A label of links to other stories that names their topic too.
  EXPECT_TRUE(extraction::RelatedLead("Mehr zum Thema Verkehr"));
  EXPECT_TRUE(extraction::RelatedLead("Lire aussi sur le m\u00eame sujet"));
  // RelatedLead wants a topic after the label's words: with "Verkehr" behind it the text counts,
  // the bare label does not.
  EXPECT_FALSE(extraction::RelatedLead("Mehr zum Thema"));
  // These words begin with a label too, but with one for comments, not one for links to other
  // stories.
  EXPECT_FALSE(extraction::RelatedLead("Kommentare zur Lage"));
}

// One attribute can name several kinds, so the result is a set of bits: "udostepnij powiazane"
// gives Share and Related together. The names are spelled without accents, as in "aehnliche" and
// "publicite".
TEST(BoilerplateWords, ClassAndIdNamesInEachLanguage) {
  struct Case {
    const char* names;
    // The Bit values of the expected kinds joined by "|", or 0 where no kind may be found.
    unsigned kinds;
  };
  // "bewerbung" contains "werbung", which counts in "werbung top", so a plain substring search
  // would fail here. In the last two cases a post's topic classes are passed over one by one and
  // not the whole attribute: "category-kommentare" adds nothing, yet "share-box" beside
  // "category-news" still gives Share.
  const std::vector<Case> cases = {
      {"box-kommentare", Bit(Boilerplate::Comments)},
      {"artikel-teilen", Bit(Boilerplate::Share)},
      {"aehnliche-artikel", Bit(Boilerplate::Related)},
      {"impressum", Bit(Boilerplate::Footer)},
      {"werbung top", Bit(Boilerplate::Ads)},
      {"bloc-partage", Bit(Boilerplate::Share)},
      {"publicite", Bit(Boilerplate::Ads)},
      {"noticias-relacionadas", Bit(Boilerplate::Related)},
      {"lista-comentarios", Bit(Boilerplate::Comments)},
      {"komentarze", Bit(Boilerplate::Comments)},
      {"udostepnij powiazane", Bit(Boilerplate::Share) | Bit(Boilerplate::Related)},
      {"reklama", Bit(Boilerplate::Ads)},
      {"autor-box", Bit(Boilerplate::Byline)},
      // Short words count only as whole words.
      {"bewerbung", 0},
      {"modelen padding", 0},
      {"story-body", 0},
      // A blog engine's classes for a post's topics.
      {"post type-post category-kommentare tag-cookies", 0},
      {"post category-news share-box", Bit(Boilerplate::Share)},
  };
  for (const Case& c : cases) EXPECT_EQ(extraction::BoilerplateInNames(c.names), c.kinds) << c.names;
}

// A colon after the credit word makes a credit line anywhere, as in "Foto: dpa". Without one, the
// line must stand at the story's top and a name must follow, so "Von Anna Weber" counts or not
// depending on the flag.
TEST(BoilerplateWords, CreditLines) {
  struct Case {
    const char* text;
    // `top` is passed in and says whether the line stands at the story's top; `credit` is the
    // expected answer.
    bool top, credit;
  };
  // "Von Anfang an" and "By the end of the year." are tried at the top, where the first word alone
  // would let them through; what follows is no name, so they are refused. "Fotografen zeigen ihre
  // Bilder: eine Ausstellung" has a colon, but its first word merely begins like "Foto".
  const std::vector<Case> cases = {
      {"Von Anna Weber und Jan Nowak", true, true},
      {"Par Claire Dubois | 12.03.2026, 14:00", true, true},
      {"Por Juan Pérez", true, true},
      {"By J. Smith, Reuters", true, true},
      {"Foto: dpa", false, true},
      {"Autor : Max Muster", false, true},
      {"Zdjęcie: PAP", false, true},
      // Names without a colon below the story's top; the first words of a sentence; a label alone.
      {"Von Anna Weber", false, false},
      {"Von Anfang an", true, false},
      {"By the end of the year.", true, false},
      {"Por fin llegó la lluvia", true, false},
      {"Foto", false, false},
      {"Fotografen zeigen ihre Bilder: eine Ausstellung", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(extraction::CreditLine(c.text, c.top), c.credit) << c.text;
}

// The box holds ordinary prose and no label, so its class name is what marks it as boilerplate.
TEST(BoilerplateWords, BoxesNamedInTheirLanguageAreLeftOut) {
  // Full sentences of a paragraph's length, so that the box is not left out merely for being
  // short. The same German text is used in the French, Spanish and Polish pages.
  const std::string comment =
      "<p>Das war l\u00e4ngst \u00fcberf\u00e4llig, die Br\u00fccke ist seit Jahren ein \u00c4rgernis, und jeder "
      "hier wei\u00df das.</p>";
  struct Case {
    const Story* story;
    const char* names;
  };
  const std::vector<Case> cases = {
      {&kGerman, "kommentare"},      {&kGerman, "artikel-teilen"}, {&kGerman, "verwandte-artikel"},
      {&kGerman, "anzeige"},         {&kFrench, "bloc-partage"},   {&kFrench, "publicite"},
      {&kSpanish, "comentarios"},    {&kSpanish, "relacionadas"},  {&kSpanish, "publicidad"},
      {&kPolish, "komentarze"},      {&kPolish, "powiazane"},      {&kPolish, "reklama"},
  };
  for (const Case& c : cases) {
    // The box follows the last paragraph but is still inside the article element, so cutting the
    // page down to the article does not remove it. The first literal is wrapped in std::string
    // because two C strings cannot be added.
    const std::string page = Page(*c.story, "", "", std::string("<div class=\"") + c.names + "\">" + comment + comment + "</div>");
    // Equality works both ways: it fails if the box's text gets in and also if a paragraph of the
    // story is lost.
    EXPECT_EQ(Joined(ExtractArticle(page)), c.story->lead + "|" + c.story->middle + "|" + c.story->last) << c.names;
  }
}

// These boxes have no class or id at all, so their visible words and their shape have to give them
// away.
TEST(BoilerplateWords, LabelledBoxesAtTheEndShareRowsAndListsOfStoriesAreLeftOut) {
  struct Case {
    const Story* story;
    std::string before, after;
  };
  // The label takes many shapes here: a heading, bold text in a paragraph, the first item of a
  // list, or plain words before links. In the French list case it sits in a div of its own, apart
  // from the list it heads, so the two have to be connected across elements. "Mehr zum Thema
  // Verkehr" is the form with a topic that RelatedLead accepts.
  const std::vector<Case> cases = {
      {&kGerman, "", "<h3>\u00c4hnliche Artikel</h3>" +
                         Links({"Neue Radwege in der Innenstadt geplant", "Der Bahnhof wird bis 2027 umgebaut",
                                "Hochwasser: Der Pegel sinkt langsam wieder"})},
      {&kGerman, "",
       Thread("Kommentare (2)",
              {"Endlich passiert etwas, die Br\u00fccke war schon lange ein \u00c4rgernis f\u00fcr alle, die dort "
               "fahren.",
               "Zwanzig Prozent mehr, und am Ende wird es doppelt so teuer, das ist doch immer so bei der Stadt."})},
      {&kGerman, "<p>Teilen: <a href=/f>Facebook</a> <a href=/t>Twitter</a> <a href=/w>WhatsApp</a></p>", ""},
      {&kGerman, "<p><b>Mehr zum Thema:</b> <a href=/a>Neue Radwege</a>, <a href=/b>Der Bahnhof</a></p>", ""},
      {&kGerman, "", "<p>Mehr zum Thema Verkehr: <a href=/a>Neue Radwege</a> <a href=/b>Der Bahnhof</a></p>"},
      {&kFrench, "",
       "<div><h4>\u00c0 lire aussi</h4></div>" +
           Links({"La ligne de tramway prolong\u00e9e jusqu\u2019au stade", "Un nouveau parking au centre-ville"})},
      {&kFrench, "",
       Thread("Commentaires", {"Il \u00e9tait temps, ce pont tombe en ruine depuis des ann\u00e9es et tout le monde "
                               "le savait.",
                               "Vingt pour cent de plus, et ce sera le double \u00e0 la fin, comme toujours ici."})},
      {&kFrench, "<ul><li>Partager</li><li><a href=/f>Facebook</a></li><li><a href=/x>X</a></li></ul>", ""},
      {&kSpanish, "",
       "<p><strong>Noticias relacionadas</strong></p>" +
           Links({"El tranv\u00eda llegar\u00e1 al estadio en 2027", "Nuevo aparcamiento en el centro"})},
      {&kSpanish, "",
       Thread("Comentarios", {"Ya era hora, ese puente se cae a pedazos desde hace a\u00f1os y todos lo "
                              "sab\u00edamos.",
                              "Un veinte por ciento m\u00e1s, y al final costar\u00e1 el doble, como siempre."})},
      {&kSpanish, "<p><span>Compartir:</span> <a href=/f>Facebook</a> <a href=/t>Twitter</a></p>", ""},
      {&kPolish, "",
       "<h3>Czytaj tak\u017ce:</h3>" + Links({"Tramwaj dojedzie do stadionu", "Nowy parking w centrum miasta"})},
      {&kPolish, "",
       Thread("Komentarze", {"Najwy\u017cszy czas, ten most rozpada si\u0119 od lat i wszyscy o tym wiedzieli, "
                             "naprawd\u0119.",
                             "Dwadzie\u015bcia procent wi\u0119cej, a na ko\u0144cu wyjdzie dwa razy dro\u017cej."})},
      {&kPolish, "<p>Udost\u0119pnij: <a href=/f>Facebook</a> <a href=/t>Twitter</a></p>", ""},
      // Who wrote it, at the top and at the end.
      {&kGerman, "<div><p>Von <a href=/a>Anna Weber</a></p></div>", "<p>Autor: Jan Nowak</p>"},
      {&kSpanish, "<p>Por Juan P\u00e9rez | Madrid</p>", ""},
  };
  for (const Case& c : cases) {
    // Nothing is put between the second and third paragraph: a label in the middle of a story is
    // judged differently, as the next test shows.
    const std::string joined = Joined(ExtractArticle(Page(*c.story, c.before, "", c.after)));
    EXPECT_EQ(joined, c.story->lead + "|" + c.story->middle + "|" + c.story->last) << c.before << c.after;
  }
}

// The counterpart of the tests above, against removing too much: text that resembles a label but
// belongs to the story must come through in its place.
TEST(BoilerplateWords, AStorysOwnHeadingsAndPointersStay) {
  // The tags stay on because the text goes into the page. Expected texts cut them off with
  // substr(3, size - 7), three characters for "<p>" and four for "</p>": of "<p>ab</p>", nine
  // long, the two in the middle remain.
  const std::string more =
      "<p>Der Stadtrat will nun pr\u00fcfen, ob auch die zweite Br\u00fccke saniert werden muss, und bis zum "
      "Sommer entscheiden.</p>";
  // Ends in the separator, so a case appends just the text it expects next.
  const std::string kept = kGerman.lead + "|" + kGerman.middle + "|";
  struct Case {
    std::string inside, joined;
  };
  // "Kommentare" alone is a label to LabelOf, and a thread under "Kommentare (2)" at the end of a
  // page is dropped. Here the heading has the story's own paragraphs after it, so both it and they
  // are kept.
  const std::vector<Case> cases = {
      // A heading of the story's own, and a label's words heading a part of the story.
      {"<h2>Kommentare zur Lage</h2>" + more, kept + "Kommentare zur Lage|" + more.substr(3, more.size() - 7)},
      {"<h2>Kommentare</h2>" + more, kept + "Kommentare|" + more.substr(3, more.size() - 7)},
      // A sentence of the story that begins as a label does.
      {"<p>Zum Thema \u00e4u\u00dferten sich <a href=/a>Anna Weber</a> und <a href=/b>Jan Nowak</a>.</p>",
       kept + "Zum Thema \u00e4u\u00dferten sich Anna Weber und Jan Nowak."},
      // One other story pointed to in the middle of the text.
      {"<p>Lesen Sie auch: <a href=/b>Die zweite Br\u00fccke</a></p>", kept + "Lesen Sie auch: Die zweite Br\u00fccke"},
  };
  for (const Case& c : cases) {
    // The story's last paragraph follows the inserted part, so a heading wrongly taken for the
    // start of a box that runs to the end would cost that paragraph too.
    EXPECT_EQ(Joined(ExtractArticle(Page(kGerman, "", c.inside, ""))), c.joined + "|" + kGerman.last) << c.inside;
  }
  // An advertisement's label, and the rest of the story after it in a box of its own: the label goes,
  // the story stays.
  const std::string rest = "<div><div>Anzeige</div></div><div><h2>Die zweite Br\u00fccke</h2>" + more + "<p>" + kGerman.last + "</p></div>";
  // The last paragraph is inside the second box here, so dropping everything from "Anzeige"
  // onwards would lose a heading and two paragraphs.
  EXPECT_EQ(Joined(ExtractArticle(PageWithout(kGerman, rest))),
            kept + "Die zweite Br\u00fccke|" + more.substr(3, more.size() - 7) + "|" + kGerman.last);
}

}  // namespace
}  // namespace nd::feeds
