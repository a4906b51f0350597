// What every SAX parse of the tool's shares to keep a document from declaring or loading anything:
// only XML's own five entities exist, and a document's declarations are swallowed, never stored, so
// that neither entity bombs nor external entities can do anything (InitFeedParsing refuses every
// external entity besides).
#pragma once

#include <libxml/parser.h>

namespace nd::feeds {

// Sets the handler's entity and declaration hooks.
void RefuseDeclarations(xmlSAXHandler& sax);

// Frees a push parser's context, and the document libxml2 makes of its own to hold a DTD's
// declarations "for expat compatibility", which the context does not free.
struct XmlContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const;
};

}  // namespace nd::feeds
