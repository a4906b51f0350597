/*
 * Replaces three SAX hooks so that entity lookups find only the predefined ones and declarations
 * have no effect, and frees a parser context together with its document.
 */
#include "feeds/read/XmlGuards.h"

#include <libxml/entities.h>

namespace nd::feeds {

namespace {

xmlEntityPtr OnGetEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
void OnEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}
void OnInternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

}  // namespace

void RefuseDeclarations(xmlSAXHandler& sax) {
  sax.getEntity = OnGetEntity;
  sax.entityDecl = OnEntityDecl;
  sax.internalSubset = OnInternalSubset;
}

void XmlContextDeleter::operator()(xmlParserCtxtPtr ctxt) const {
  // Freed first, since myDoc can only be reached through the context.
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  xmlFreeParserCtxt(ctxt);
}

}  // namespace nd::feeds
