#pragma once

#include "core/texts/BxmlWriter.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

// An element of a source document as read, with the line it starts on for error messages.
struct SourceElement
{
    QString name;
    int line = 0;
    QList<std::pair<QString, QString>> attributes; // in source order
    QString text;                                  // all character data directly inside the element
    std::vector<SourceElement> children;

    // The attribute's value, or null when the element has no such attribute.
    const QString* attribute(const QString& attributeName) const
    {
        for (const auto& [n, value] : attributes) {
            if (n == attributeName)
                return &value;
        }
        return nullptr;
    }

    // The writer's form of this subtree (only txt elements keep a text).
    BxmlWriter::Element toWriterElement() const
    {
        BxmlWriter::Element element;
        element.name = name;
        if (name == QLatin1String("txt"))
            element.text = text;
        element.attributes = attributes;
        element.children.reserve(children.size());
        for (const SourceElement& child : children)
            element.children.push_back(child.toWriterElement());
        return element;
    }
};
