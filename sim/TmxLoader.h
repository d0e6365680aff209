#pragma once

#include "core/texts/BxmlWriter.h"
#include "core/texts/Tag.h"

#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QDomElement;

// The translators' import: the texts of a TMX file chosen in a file dialog replace those texts of the
// device's languages, installed at once by whoever receives newTranslation (the skin hands it to the
// repository, which keeps them in memory until the device is switched off). Every translation unit
// ("tu", its "tuid" the text's repository path and "/") gives one text per variant ("tuv" with its
// "xml:lang"), taken from the variant's "seg"; variants whose id names no text of the repository, or
// whose language the device does not have, are left out and named to the user. A file that cannot be
// read changes nothing; either way a message box tells the user what happened, and so does the
// standard output.
//
// The file is read and parsed in the GUI thread, so only a regular file of bounded size and nesting
// is read, and no entity is expanded.
class TmxLoader : public QObject
{
    Q_OBJECT

public:
    explicit TmxLoader(QWidget* parent);

    // The languages tree of a TMX document element: one "language" per code (upper case, in order
    // of first appearance), one "txt" per variant in file order. No "body" gives an empty tree.
    static TagTree convertTmx(const QDomElement& tmx);
    // What an imported tree brought: per language, in the order of the tree, its texts of known keys
    // (a key held twice counts once); the keys it holds that are not known, and the languages the
    // device does not have (each once).
    struct Summary
    {
        struct Language
        {
            QString code;
            int texts = 0;
        };
        QList<Language> loaded;
        QStringList unknownIds;
        QStringList unknownLanguages;

        int texts() const;
    };
    // The current languages tree with the imported texts of `known` keys in place of those of the
    // same key and language; the texts the import does not carry keep their translation, and texts
    // new to a language are added at its end. Only the languages of the current tree are taken: the
    // device can show no other.
    static TagTree merge(const Tag* current, const Tag* imported, const QSet<QString>& known, Summary& summary);

    // A translation tool's export of every text in every language is a few hundred kilobytes; the
    // document model of a file takes about ten times its size.
    static constexpr int maxFileSize = 1024 * 1024;
    // How many unknown keys the message names; the rest are counted, so the message box stays small.
    static constexpr int namedUnknownKeys = 3;

    // Built when first asked for: a file dialog costs start-up time and memory.
    QFileDialog& fileDialog();
    // What the last import told the user; built with its first message.
    QMessageBox& messageBox();

public slots:
    // Opens the file dialog (not modal) while the device is on.
    void load();

signals:
    // The receiver takes over the tree's buffer.
    void newTranslation(const Tag* tr);

private slots:
    void fileSelected(const QString& file);

private:
    // Printed, and shown on the panel: a translator may not have started the program from a terminal.
    void tell(const QString& text, QMessageBox::Icon icon);
    // Logged as a warning and told: the file is not imported, for the reason `why`; `details` are
    // further lines, each starting with its line break.
    void refuse(const QString& file, const QString& why, const QString& details = QString());
    static void addText(BxmlWriter::Element& languages, QHash<QString, std::size_t>& languageIndex,
                        const QString& code, const QString& text, const QString& tuid);

    QWidget* const dialogParent;
    std::unique_ptr<QFileDialog> dialog;
    std::unique_ptr<QMessageBox> outcome;
    QDir directory;
};
