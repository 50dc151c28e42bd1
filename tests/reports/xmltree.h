/*
 * Builds a small element tree from XML bytes with Qt's stream reader, so tests can compare
 * namespaces, names, text and child order while attributes are dropped. parseXml steps to the
 * first start element, detail::readXmlNode then recurses into each child until that element's end
 * tag, and the rest of the input is read out so a malformed or truncated tail also yields nothing.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <optional>

namespace brevant::test {

// A parsed XML element, enough to compare a request with what is expected.
struct XmlNode {
    QString ns;
    QString name;
    QString text;
    QList<XmlNode> children;

    // Names come in document order, with duplicates kept, so comparing against a QStringList
    // checks both the order and the count of children.
    QStringList childNames() const
    {
        QStringList names;
        for (const XmlNode &c : children)
            names << c.name;
        return names;
    }
    // Returns the first child with that name, or null when there is none; the pointer stays valid
    // only while this node and its children list are left unchanged.
    const XmlNode *child(const QString &n) const
    {
        for (const XmlNode &c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
};

namespace detail {
inline XmlNode readXmlNode(QXmlStreamReader &xml)
{
    // An unqualified element gets an empty namespace, which is what the request tests compare
    // against for parameters and fields.
    XmlNode node{xml.namespaceUri().toString(), xml.name().toString(), {}, {}};
    // On a parse error the reader reports atEnd, so the loop stops and returns a partial node;
    // parseXml's later hasError check is what discards it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            node.children.append(readXmlNode(xml));
        else if (xml.isCharacters())
            node.text += xml.text();
        else if (xml.isEndElement())
            break;
    }
    return node;
}
} // namespace detail

// The document element of `xml`; nothing when it is not well-formed.
inline std::optional<XmlNode> parseXml(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    // No start element at all, as with empty or plain-text input, means no tree.
    if (!reader.readNextStartElement())
        return std::nullopt;
    XmlNode root = detail::readXmlNode(reader);
    // Draining the reader makes errors after the root element, such as a second root or a cut-off
    // document, show up in hasError below.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    return root;
}

} // namespace brevant::test
