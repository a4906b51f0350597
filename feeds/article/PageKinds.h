// What kind of box an element is on pages that are not plain stories: a reader's reply on a forum's
// thread or under a story, a list of cards in a shop or an index.
#pragma once

#include <vector>

#include "feeds/article/Extractor.h"

namespace nd::feeds::extraction {

// Marks every element that is inside a reader's reply (Info::reply): a box named as a comment or
// a reply, an item of schema.org's type Comment or given as another item's comment, and an answer
// (by its name, its type or as an item's answer) that tells who wrote it, as a forum's answers do
// and a page's questions and answers do not. `elements` are in document order.
void MarkReplies(std::vector<Info>& elements);

}  // namespace nd::feeds::extraction
