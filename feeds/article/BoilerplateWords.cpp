#include "feeds/article/BoilerplateWords.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "feeds/text/Utf8.h"

namespace nd::feeds::extraction {

namespace {

using enum Boilerplate;
using enum Seen;

// English first, then German, French, Spanish, Polish, Italian, Portuguese, Dutch and Russian. A
// label is left out where a story uses the same words for its own parts: "Discussion" heads a
// paper's section, "Kommentar" and "Comment" an opinion piece, "Themen" a story's list.
constexpr auto kWords = std::to_array<BoilerplateWord>({
    // Comments.
    {"comment", Comments, InName},  // also French "commentaire", Italian "commenti"
    {"shoutbox", Comments, InName},
    {"kommentare", Comments, InName},
    {"kommentieren", Comments, InName},
    {"comentario", Comments, InName},  // Spanish, Portuguese
    {"komentarz", Comments, InName},
    {"reacties", Comments, InName},
    {"comments", Comments, Label},
    {"reader comments", Comments, Label},
    {"leave a comment", Comments, Label},
    {"leave a reply", Comments, Label},
    {"add a comment", Comments, Label},
    {"post a comment", Comments, Label},
    {"show comments", Comments, Label},
    {"view comments", Comments, Label},
    {"join the discussion", Comments, Label},
    {"join the conversation", Comments, Label},
    {"Kommentare", Comments, Label},
    {"Leserkommentare", Comments, Label},
    {"Kommentare anzeigen", Comments, Label},
    {"Kommentar schreiben", Comments, Label},
    {"Kommentar verfassen", Comments, Label},
    {"Kommentieren", Comments, Label},
    {"Jetzt kommentieren", Comments, Label},
    {"Artikel kommentieren", Comments, Label},
    {"Beitrag kommentieren", Comments, Label},
    {"Diskutieren Sie mit", Comments, Label},
    {"Commentaires", Comments, Label},
    {"Laisser un commentaire", Comments, Label},
    {"Ajouter un commentaire", Comments, Label},
    {"Réagir", Comments, Label},
    {"Comentarios", Comments, Label},
    {"Deja un comentario", Comments, Label},
    {"Deja tu comentario", Comments, Label},
    {"Dejar un comentario", Comments, Label},
    {"Añadir comentario", Comments, Label},
    {"Komentarze", Comments, Label},
    {"Dodaj komentarz", Comments, Label},
    {"Skomentuj", Comments, Label},
    {"Commenti", Comments, Label},
    {"Lascia un commento", Comments, Label},
    {"Comentários", Comments, Label},
    {"Deixe um comentário", Comments, Label},
    {"Deixe seu comentário", Comments, Label},
    {"Reacties", Comments, Label},
    {"Plaats een reactie", Comments, Label},
    {"Laat een reactie achter", Comments, Label},
    {"Комментарии", Comments, Label},
    {"Оставить комментарий", Comments, Label},

    // Share buttons.
    {"share", Share, InName},
    {"social", Share, InName},
    {"teilen", Share, InName},
    {"partage", Share, InName},  // "partager", "partagez"
    {"compartir", Share, InName},
    {"compartilh", Share, InName},
    {"partilh", Share, InName},
    {"condivi", Share, InName},
    {"udostepnij", Share, InName},
    {"delen", Share, NameWord},
    {"share", Share, Label},
    {"share this", Share, Label},
    {"share this article", Share, Label},
    {"share this story", Share, Label},
    {"share this post", Share, Label},
    {"share on", Share, Label},
    {"share article", Share, Label},
    {"print", Share, Label},
    {"print this article", Share, Label},
    {"Teilen", Share, Label},
    {"Artikel teilen", Share, Label},
    {"Beitrag teilen", Share, Label},
    {"Diesen Artikel teilen", Share, Label},
    {"Jetzt teilen", Share, Label},
    {"Seite teilen", Share, Label},
    {"Teilen auf", Share, Label},
    {"Drucken", Share, Label},
    {"Artikel drucken", Share, Label},
    {"Artikel versenden", Share, Label},
    {"Partager", Share, Label},
    {"Partagez", Share, Label},
    {"Partager cet article", Share, Label},
    {"Partager sur", Share, Label},
    {"Imprimer", Share, Label},
    {"Compartir", Share, Label},
    {"Comparte", Share, Label},
    {"Compartir en", Share, Label},
    {"Compartir esta noticia", Share, Label},
    {"Compartir este artículo", Share, Label},
    {"Imprimir", Share, Label},
    {"Udostępnij", Share, Label},
    {"Udostępnij artykuł", Share, Label},
    {"Podziel się", Share, Label},
    {"Drukuj", Share, Label},
    {"Condividi", Share, Label},
    {"Condividi su", Share, Label},
    {"Compartilhe", Share, Label},
    {"Compartilhar", Share, Label},
    {"Partilhar", Share, Label},
    {"Delen", Share, Label},
    {"Deel dit artikel", Share, Label},
    {"Поделиться", Share, Label},

    // Links to other stories.
    {"related", Related, InName},
    {"outbrain", Related, InName},
    {"taboola", Related, InName},
    {"verwandt", Related, InName},
    {"aehnlich", Related, InName},
    {"ähnlich", Related, InName},
    {"lire-aussi", Related, InName},
    {"voir-aussi", Related, InName},
    {"relacionad", Related, InName},  // Spanish, Portuguese
    {"correlat", Related, InName},
    {"powiazane", Related, InName},
    {"polecane", Related, InName},
    {"gerelateerd", Related, InName},
    {"related", Related, Label},
    {"related articles", Related, Label},
    {"related stories", Related, Label},
    {"related posts", Related, Label},
    {"related content", Related, Label},
    {"related links", Related, Label},
    {"related news", Related, Label},
    {"read more", Related, Label},
    {"read also", Related, Label},
    {"also read", Related, Label},
    {"more on this story", Related, Label},
    {"more on this topic", Related, Label},
    {"more stories", Related, Label},
    {"you may also like", Related, Label},
    {"you might also like", Related, Label},
    {"you may be interested in", Related, Label},
    {"recommended for you", Related, Label},
    {"most popular", Related, Label},
    {"most read", Related, Label},
    {"Ähnliche Artikel", Related, Label},
    {"Ähnliche Beiträge", Related, Label},
    {"Ähnliche Themen", Related, Label},
    {"Verwandte Artikel", Related, Label},
    {"Verwandte Themen", Related, Label},
    {"Mehr zum Thema", Related, Label},
    {"Mehr dazu", Related, Label},
    {"Mehr aus dem Ressort", Related, Label},
    {"Weitere Artikel", Related, Label},
    {"Weitere Themen", Related, Label},
    {"Weiterlesen", Related, Label},
    {"Lesen Sie auch", Related, Label},
    {"Lesen Sie mehr", Related, Label},
    {"Auch interessant", Related, Label},
    {"Das könnte Sie auch interessieren", Related, Label},
    {"Das könnte Sie interessieren", Related, Label},
    {"Das könnte dich auch interessieren", Related, Label},
    {"Empfehlungen", Related, Label},
    {"Unsere Empfehlungen", Related, Label},
    {"Meistgelesen", Related, Label},
    {"Meistgelesene Artikel", Related, Label},
    {"Passend zum Thema", Related, Label},
    {"Zum Thema", Related, Label},
    {"Weitere Meldungen", Related, Label},
    {"Weitere Nachrichten", Related, Label},
    {"Neueste Artikel", Related, Label},
    {"Neueste Beiträge", Related, Label},
    {"Beliebte Artikel", Related, Label},
    {"Empfohlene Artikel", Related, Label},
    {"Lire aussi", Related, Label},
    {"À lire aussi", Related, Label},
    {"A lire aussi", Related, Label},
    {"Lire la suite", Related, Label},
    {"Voir aussi", Related, Label},
    {"À voir aussi", Related, Label},
    {"Sur le même sujet", Related, Label},
    {"Articles similaires", Related, Label},
    {"Articles liés", Related, Label},
    {"Vous aimerez aussi", Related, Label},
    {"Vous pourriez aussi aimer", Related, Label},
    {"Les plus lus", Related, Label},
    {"Dans la même rubrique", Related, Label},
    {"Ces articles peuvent vous intéresser", Related, Label},
    {"Sur le même thème", Related, Label},
    {"Les plus partagés", Related, Label},
    {"Articles recommandés", Related, Label},
    {"Pour aller plus loin", Related, Label},
    {"Noticias relacionadas", Related, Label},
    {"Artículos relacionados", Related, Label},
    {"Contenido relacionado", Related, Label},
    {"Relacionados", Related, Label},
    {"Te puede interesar", Related, Label},
    {"También te puede interesar", Related, Label},
    {"Le puede interesar", Related, Label},
    {"Quizás te interese", Related, Label},
    {"Lee también", Related, Label},
    {"Lea también", Related, Label},
    {"Leer más", Related, Label},
    {"Ver también", Related, Label},
    {"Más noticias", Related, Label},
    {"Otras noticias", Related, Label},
    {"Lo más leído", Related, Label},
    {"Lo más visto", Related, Label},
    {"Más información", Related, Label},
    {"Te recomendamos", Related, Label},
    {"Recomendados", Related, Label},
    {"Últimas noticias", Related, Label},
    {"Archivado en", Related, Label},
    {"Czytaj także", Related, Label},
    {"Czytaj też", Related, Label},
    {"Czytaj również", Related, Label},
    {"Czytaj więcej", Related, Label},
    {"Zobacz też", Related, Label},
    {"Zobacz także", Related, Label},
    {"Zobacz również", Related, Label},
    {"Przeczytaj też", Related, Label},
    {"Przeczytaj także", Related, Label},
    {"Polecane", Related, Label},
    {"Polecamy", Related, Label},
    {"Powiązane artykuły", Related, Label},
    {"Podobne artykuły", Related, Label},
    {"Najczęściej czytane", Related, Label},
    {"Może cię zainteresować", Related, Label},
    {"Najnowsze", Related, Label},
    {"Najpopularniejsze", Related, Label},
    {"Leggi anche", Related, Label},
    {"Articoli correlati", Related, Label},
    {"Potrebbe interessarti", Related, Label},
    {"Ti potrebbe interessare", Related, Label},
    {"Leia também", Related, Label},
    {"Leia mais", Related, Label},
    {"Veja também", Related, Label},
    {"Notícias relacionadas", Related, Label},
    {"Artigos relacionados", Related, Label},
    {"Lees ook", Related, Label},
    {"Lees meer", Related, Label},
    {"Gerelateerde artikelen", Related, Label},
    {"Meest gelezen", Related, Label},
    {"Читайте также", Related, Label},
    // A story's topics, as links to the pages of other stories on them.
    {"tags", Related, Label},
    {"Schlagwörter", Related, Label},
    {"Schlagworte", Related, Label},
    {"Stichwörter", Related, Label},
    {"Mots-clés", Related, Label},
    {"Étiquettes", Related, Label},
    {"Etiquetas", Related, Label},
    {"Tagi", Related, Label},
    {"Etichette", Related, Label},
    {"Palavras-chave", Related, Label},
    {"Trefwoorden", Related, Label},
    {"Теги", Related, Label},
    {"Похожие статьи", Related, Label},
    {"Смотрите также", Related, Label},

    // Cookie and privacy notices.
    {"gdpr", Cookies, InName},
    {"cookie", Cookies, InName},
    {"consent", Cookies, InName},  // not "datenschutz" nor "dsgvo": stories are filed under them
    {"cookies", Cookies, Label},
    {"cookie settings", Cookies, Label},
    {"cookie policy", Cookies, Label},
    {"privacy policy", Cookies, Label},
    {"Datenschutz", Cookies, Label},
    {"Datenschutzerklärung", Cookies, Label},
    {"Cookie-Einstellungen", Cookies, Label},
    {"Politique de confidentialité", Cookies, Label},
    {"Gestion des cookies", Cookies, Label},
    {"Política de privacidad", Cookies, Label},
    {"Política de cookies", Cookies, Label},
    {"Polityka prywatności", Cookies, Label},
    {"Polityka cookies", Cookies, Label},

    // Bylines.
    {"byline", Byline, InName},
    {"author", Byline, InName},
    {"autor", Byline, InName},  // German, Spanish, Polish, Portuguese, Italian "autore"
    {"auteur", Byline, InName},
    {"verfasser", Byline, InName},
    // Not "Source:", "Quelle:" or "Fuente:": a story names where it comes from as its own part.
    {"by", Byline, Lead},
    {"von", Byline, Lead},
    {"par", Byline, Lead},
    {"por", Byline, Lead},
    {"door", Byline, Lead},
    {"author", Byline, Credit},
    {"text", Byline, Credit},
    {"photo", Byline, Credit},
    {"photos", Byline, Credit},
    {"credit", Byline, Credit},
    {"credits", Byline, Credit},
    {"Autor", Byline, Credit},
    {"Autorin", Byline, Credit},
    {"Autoren", Byline, Credit},
    {"Foto", Byline, Credit},
    {"Fotos", Byline, Credit},
    {"Bild", Byline, Credit},
    {"Bilder", Byline, Credit},
    {"Bildmaterial", Byline, Credit},
    {"Auteur", Byline, Credit},
    {"Crédit", Byline, Credit},
    {"Crédits", Byline, Credit},
    {"Texto", Byline, Credit},
    {"Fot", Byline, Credit},
    {"Zdjęcie", Byline, Credit},
    {"Zdjęcia", Byline, Credit},
    {"Bildquelle", Byline, Credit},
    {"Bildnachweis", Byline, Credit},

    // Footers.
    {"impressum", Footer, InName},
    {"fusszeile", Footer, InName},
    {"pied-de-page", Footer, InName},
    {"imprint", Footer, Label},
    {"all rights reserved", Footer, Label},
    {"terms of use", Footer, Label},
    {"Impressum", Footer, Label},
    {"Alle Rechte vorbehalten", Footer, Label},
    {"Nutzungsbedingungen", Footer, Label},
    {"Mentions légales", Footer, Label},
    {"Tous droits réservés", Footer, Label},
    {"Aviso legal", Footer, Label},
    {"Todos los derechos reservados", Footer, Label},
    {"Wszelkie prawa zastrzeżone", Footer, Label},
    {"back to top", Footer, Label},
    {"Nach oben", Footer, Label},
    {"Zur Startseite", Footer, Label},
    {"Retour en haut", Footer, Label},
    {"Volver arriba", Footer, Label},
    {"Do góry", Footer, Label},

    // Advertising.
    {"sponsor", Ads, InName},
    {"ad", Ads, NameWord},
    {"ads", Ads, NameWord},
    {"werbung", Ads, NameWord},  // not inside "bewerbung"
    {"anzeige", Ads, NameWord},
    {"anzeigen", Ads, NameWord},
    {"publicite", Ads, InName},
    {"pub", Ads, NameWord},
    {"publicidad", Ads, InName},  // Spanish, Portuguese "publicidade"
    {"anuncio", Ads, InName},
    {"pubblicita", Ads, InName},
    {"reklam", Ads, InName},
    {"advertentie", Ads, InName},
    {"advertisement", Ads, Label},
    {"sponsored", Ads, Label},
    {"Anzeige", Ads, Label},
    {"Werbung", Ads, Label},
    {"Publicité", Ads, Label},
    {"Publicidad", Ads, Label},
    {"Reklama", Ads, Label},
    {"Pubblicità", Ads, Label},
    {"Publicidade", Ads, Label},
    {"Advertentie", Ads, Label},
    {"Реклама", Ads, Label},

    // Sign-up boxes.
    {"newsletter", Subscribe, InName},
    {"subscri", Subscribe, InName},
    {"suscri", Subscribe, InName},
    {"abonnier", Subscribe, InName},
    {"prenumerat", Subscribe, InName},
    {"newsletter", Subscribe, Label},
    {"sign up for our newsletter", Subscribe, Label},
    {"subscribe to our newsletter", Subscribe, Label},
    {"Newsletter abonnieren", Subscribe, Label},
    {"Abonnez-vous", Subscribe, Label},
    {"Abonnez-vous à notre newsletter", Subscribe, Label},
    {"Suscríbete", Subscribe, Label},
    {"Suscríbete a nuestro boletín", Subscribe, Label},
    {"Zapisz się do newslettera", Subscribe, Label},
});

// Words looked for anywhere are compared by their first two bytes first.
static_assert(std::all_of(kWords.begin(), kWords.end(), [](const BoilerplateWord& w) { return w.seen != InName || w.word.size() >= 2; }));

// The prefixes of classes that file a story under a topic.
constexpr std::array<std::string_view, 7> kTopics = {"category-", "tag-", "topic-", "kategorie-", "ressort-", "rubrik-",
                                                      "thema-"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

}  // namespace

std::span<const BoilerplateWord> BoilerplateWords() { return kWords; }

unsigned BoilerplateInNames(std::string_view names) {
  // The name words apart from the labels, once, those looked for anywhere by their first byte:
  // every element with a class or an id is looked at.
  struct NameWords {
    std::array<std::vector<BoilerplateWord>, 256> within;
    std::vector<BoilerplateWord> whole;
  };
  static const NameWords table = [] {
    NameWords out;
    for (const BoilerplateWord& w : kWords) {
      if (w.seen == InName) out.within[static_cast<unsigned char>(w.word[0])].push_back(w);
      if (w.seen == NameWord) out.whole.push_back(w);
    }
    return out;
  }();
  unsigned kinds = 0;
  auto match = [&](std::string_view token) {
    for (std::size_t i = 0; i < token.size(); ++i) {
      for (const BoilerplateWord& w : table.within[static_cast<unsigned char>(token[i])]) {
        if (i + w.word.size() <= token.size() && token[i + 1] == w.word[1] && token.substr(i, w.word.size()) == w.word) {
          kinds |= Bit(w.kind);
        }
      }
    }
    for (std::size_t i = 0; i < token.size();) {
      while (i < token.size() && !IsWordByte(token[i])) ++i;
      std::size_t j = i;
      while (j < token.size() && IsWordByte(token[j])) ++j;
      const std::string_view word = token.substr(i, j - i);
      for (const BoilerplateWord& w : table.whole) {
        if (w.word == word) kinds |= Bit(w.kind);
      }
      i = j;
    }
  };
  // Class by class. A class that files the story under a topic ("category-kommentare",
  // "tag-cookies", as blog engines give a post's element) names no box.
  for (std::size_t i = 0; i < names.size();) {
    while (i < names.size() && IsBlank(names[i])) ++i;
    std::size_t j = i;
    while (j < names.size() && !IsBlank(names[j])) ++j;
    const std::string_view token = names.substr(i, j - i);
    if (!std::any_of(kTopics.begin(), kTopics.end(), [&](std::string_view t) { return token.starts_with(t); })) match(token);
    i = j;
  }
  return kinds;
}

std::string LabelKey(std::string_view text) {
  std::string key;
  bool apart = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    const auto c = static_cast<UChar32>(cp);
    const bool ascii = cp < 0x80;
    if (ascii ? ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') : (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0)) {
      if (apart && !key.empty()) key.push_back(' ');
      apart = false;
      if (ascii) {
        key.push_back(static_cast<char>(cp | 0x20));
      } else {
        AppendUtf8(key, static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
      }
    } else {
      apart = true;
    }
  }
  return key;
}

namespace {

const std::unordered_map<std::string, Boilerplate>& Labels() {
  static const std::unordered_map<std::string, Boilerplate> labels = [] {
    std::unordered_map<std::string, Boilerplate> out;
    for (const BoilerplateWord& w : kWords) {
      if (w.seen == Label) out.emplace(LabelKey(w.word), w.kind);
    }
    return out;
  }();
  return labels;
}

// No label is longer than a few words: a longer text is not looked up.
constexpr std::size_t kLongestLabel = 200;

}  // namespace

namespace {

// The words of a text that hold a letter (or a byte of another script), as far as `most` + 1.
std::size_t Words(std::string_view text, std::size_t most) {
  std::size_t words = 0;
  bool in = false, letter = false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool blank = b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f';
    if (blank) {
      if (in && letter && ++words > most) return words;
      in = letter = false;
    } else {
      in = true;
      letter = letter || b >= 0x80 || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
    }
  }
  return words + (in && letter ? 1 : 0);
}

// The most words a label of the table has.
std::size_t MostLabelWords() {
  static const std::size_t most = [] {
    std::size_t m = 0;
    for (const BoilerplateWord& w : kWords) {
      if (w.seen == Label) m = std::max(m, Words(LabelKey(w.word), SIZE_MAX));
    }
    return m;
  }();
  return most;
}

}  // namespace

std::optional<Boilerplate> LabelOf(std::string_view text) {
  // Every word of a text between blanks holds a word of its key, but for a symbol of some other
  // script ("…", "»"): a text of more words than any label and a couple of symbols is none.
  const std::size_t most = MostLabelWords() + 2;
  if (text.size() > kLongestLabel || Words(text, most) > most) return std::nullopt;
  const auto at = Labels().find(LabelKey(text));
  if (at == Labels().end()) return std::nullopt;
  return at->second;
}

std::size_t LongestLabel() {
  static const std::size_t longest = [] {
    std::size_t most = 0;
    for (const BoilerplateWord& w : kWords) {
      std::size_t chars = 0;
      for (char c : w.word) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != ' ' ? 1 : 0;
      if (w.seen == Label) most = std::max(most, chars);
    }
    return most;
  }();
  return longest;
}

bool RelatedLead(std::string_view text) {
  if (text.size() > kLongestLabel) return false;
  const std::string key = LabelKey(text);
  for (std::size_t space = key.find(' '); space != std::string::npos; space = key.find(' ', space + 1)) {
    const auto at = Labels().find(key.substr(0, space));
    if (at != Labels().end() && at->second == Boilerplate::Related) return true;
  }
  return false;
}

}  // namespace nd::feeds::extraction

namespace nd::feeds::extraction {

namespace {

const std::unordered_map<std::string, Seen>& Leads() {
  static const std::unordered_map<std::string, Seen> leads = [] {
    std::unordered_map<std::string, Seen> out;
    for (const BoilerplateWord& w : kWords) {
      if (w.seen == Credit || w.seen == Lead) out.emplace(LabelKey(w.word), w.seen);
    }
    return out;
  }();
  return leads;
}

}  // namespace

bool CreditWord(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t\n\r");
  if (from == std::string_view::npos) return false;
  const std::size_t to = text.find_first_of(" \t\n\r:", from);
  const std::string_view word = text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
  return word.size() <= 24 && Leads().contains(LabelKey(word));
}

bool CreditLine(std::string_view text, bool top) {
  const auto& leads = Leads();
  if (text.size() > 400 || !CreditWord(text)) return false;
  // The line's words, apart at blanks; a word of no letters (a date, a dash) is passed over.
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    if (j > i && !LabelKey(text.substr(i, j - i)).empty()) words.push_back(text.substr(i, j - i));
    i = j;
  }
  if (words.size() < 2 || words.size() > 9) return false;
  const std::string_view first = words[0];
  const std::string_view rest = text.substr(static_cast<std::size_t>(first.data() - text.data()) + first.size());
  const std::size_t next = rest.find_first_not_of(" \t\n\r");
  const bool colon = first.ends_with(':') || (next != std::string_view::npos && rest[next] == ':');
  const auto lead = leads.find(LabelKey(first));
  if (lead == leads.end()) return false;
  if (colon) return true;
  if (lead->second != Lead || !top || words.size() > 7) return false;
  // Names: every word capitalised but those that join them.
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string key = LabelKey(words[k]);
    if (key == "und" || key == "and" || key == "et" || key == "y" || key == "e" || key == "i" || key == "en") continue;
    std::size_t at = 0;
    while (at < words[k].size() && !IsWordByte(words[k][at]) && static_cast<unsigned char>(words[k][at]) < 0x80) ++at;
    if (at == words[k].size()) continue;
    if (!u_isupper(static_cast<UChar32>(NextCodePoint(words[k], at)))) return false;
  }
  const char end = text.find_last_not_of(" \t\n\r") == std::string_view::npos ? ' ' : text[text.find_last_not_of(" \t\n\r")];
  return end != '.' && end != '!' && end != '?';
}

}  // namespace nd::feeds::extraction
