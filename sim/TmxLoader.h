#pragma once

#include "core/texts/BxmlWriter.h"
#include "core/texts/Tag.h"

#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QObject>
#include <QString>

#include <list>
#include <memory>

class BasicsPath;
class QDomElement;

// The translators' import: a TMX file chosen in a file dialog becomes the device's languages tree,
// installed at once by whoever receives newTranslation (the skin hands it to the repository). Every
// translation unit ("tu", its "tuid" the text's repository path and "/") gives one text per variant
// ("tuv" with its "xml:lang"), taken from the variant's "seg".
class TmxLoader : public QObject
{
    Q_OBJECT

public:
    explicit TmxLoader(QWidget* parent);

    // The languages tree of a TMX document element: one "language" per code (upper case, in order
    // of first appearance), one "txt" per variant in file order. No "body" gives an empty tree.
    static TagTree convertTmx(const QDomElement& tmx);
    // Why a converted tree cannot replace the translations of a device whose active language is
    // `active` and whose texts are `translatables`: it lacks that language or some of its texts.
    // Empty when it can.
    static QString refusal(const Tag* languages, const QString& active, const std::list<BasicsPath>& translatables);

    // Built when first asked for: a file dialog costs start-up time and memory.
    QFileDialog& fileDialog();

public slots:
    // Opens the file dialog (not modal) while the device is on.
    void load();

signals:
    // The receiver takes over the tree's buffer.
    void newTranslation(const Tag* tr);

private slots:
    void fileSelected(const QString& file);

private:
    static void addText(BxmlWriter::Element& languages, QHash<QString, std::size_t>& languageIndex,
                        const QString& code, const QString& text, const QString& tuid);

    QWidget* const dialogParent;
    std::unique_ptr<QFileDialog> dialog;
    QDir directory;
};
