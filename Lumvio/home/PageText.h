#pragma once

#include <QString>

// Escaping for the text the home pages are made of. One escape serves element text,
// single- and double-quoted attributes, in HTML and in XML alike.
namespace PageText {

// "&", "<", ">", '"' and "'" as references; characters that XML 1.0 does not allow
// are left out, so that an XML page stays well-formed.
QString Escape(const QString& text);
// Only the characters XML 1.0 allows.
QString XmlChars(const QString& text);
// Letters, digits, "_", "-" and "." (not first): what an element or attribute may be
// named in a page without a prefix.
bool IsXmlName(const QString& name);
// An http or https address: the only outside addresses that become links.
bool IsWebAddress(const QString& address);
// The text of an element or attribute as an XML reader of the markup would give it:
// character data sections taken as they are, references decoded elsewhere.
QString XmlText(const QString& raw);
// A query value for a link command: URL-encoded, then escaped for the attribute.
QString QueryValue(const QString& text);

} // namespace PageText
