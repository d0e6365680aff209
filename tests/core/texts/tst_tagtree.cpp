// The tag-tree format: the writer's exact bytes on a small document and reading them back in place.

#include "core/texts/BxmlWriter.h"
#include "core/texts/Tag.h"
#include "core/texts/TagAttr.h"
#include "tests/support/FailedChecks.h"
#include "tests/support/StderrCapture.h"

#include <QDomDocument>
#include <QTest>

namespace {

// An unparseable fixture aborts the program instead of yielding an empty document.
QDomDocument parse(const QString& xml)
{
    QDomDocument document;
    const bool parsed = static_cast<bool>(document.setContent(xml));
    if (!parsed)
        qFatal("fixture does not parse");
    return document;
}

// The root record sits at the start of the writer's buffer. The pointer is only usable while that
// writer lives.
const Tag* root(const BxmlWriter& writer)
{
    return reinterpret_cast<const Tag*>(writer.data());
}

} // namespace

class TestTagTree : public QObject
{
    Q_OBJECT

private slots:
    void writerGoldenBytes();
    void readsInPlace();
    void textsRoundTrip_data();
    void textsRoundTrip();
    void writerFromElementModel();
    void longRecordsNeedNoScratchArea();
    void copyTreeOwnsItsBuffer();
    void linkSetTwiceIsReported();
};

void TestTagTree::writerGoldenBytes()
{
    // "lid" stands after "x" in the source, and white space lies between the elements.
    const BxmlWriter writer(parse(QStringLiteral("<global>\n  <sgroup x=\"1\" lid=\"accessCode\">\n"
                                                 "    <txt>abc</txt>\n  </sgroup>\n</global>\n")));
    // Each element record has three 32-bit words, stored most significant byte first: the offsets
    // of the next sibling, the first child and the first attribute, each 0 when absent. Then come
    // the name and the text, each with a NUL, padded to a multiple of 4. For global that is 12 + 7
    // + 1 = 20. White space between elements leaves no trace, and lid is written before x.
    const QByteArray expected = QByteArray::fromHex(
        // global: next 0, first child 20, no attributes
        "000000000000001400000000676c6f62616c0000"
        // sgroup (20 bytes): first child 48 bytes on, first attribute right behind it
        "0000000000000030000000147367726f75700000"
        // lid="accessCode": 19 bytes padded to 20, next attribute 20 on
        "000000146c696400616363657373436f64650000"
        // x="1": 8 bytes, last
        "0000000078003100"
        // txt "abc": 12 + 4 + 4 = 20 bytes
        "0000000000000000000000007478740061626300");
    QCOMPARE(QByteArray(writer.data(), writer.size()), expected);
}

void TestTagTree::readsInPlace()
{
    const BxmlWriter writer(parse(QStringLiteral("<global><a lid=\"x\" k=\"v\"><b/></a><txt>t</txt></global>")));
    const Tag* global = root(writer);
    QCOMPARE(global->getName(), "global");
    QCOMPARE(global->getText(), "");
    QVERIFY(!global->next());
    QVERIFY(!global->attr());
    // Here 12 header bytes, then "global" with its NUL, then the NUL of the empty text.
    QCOMPARE(global->getSize(), 20u);

    const Tag* a = global->subTag();
    QCOMPARE(a->getName(), "a");
    QCOMPARE(a->getAttribute("lid"), "x");
    QCOMPARE(a->getAttribute("k"), "v");
    const char* fallback = "fallback";
    // The fallback pointer itself comes back, not a copy of its text.
    QCOMPARE(static_cast<const void*>(a->getAttribute("absent", fallback)), static_cast<const void*>(fallback));
    QVERIFY(!a->getAttribute("absent"));
    QCOMPARE(a->attr()->getName(), "lid");
    QCOMPARE(a->attr()->getSize(), 12u); // 4 + "lid" + "x" with their NULs, padded
    QCOMPARE(a->attr()->next()->getValue(), "v");
    QVERIFY(!a->attr()->next()->next());

    // An element without attributes has its first child directly behind it.
    const Tag* b = a->subTag();
    QVERIFY(!b->attr());
    // The offset is a's record (12 + 2 + 1, padded to 16), plus lid="x" (12), plus k="v" (4 + 2 +
    // 2 = 8): 36 bytes.
    QCOMPARE(reinterpret_cast<const char*>(b) - reinterpret_cast<const char*>(a),
             qptrdiff(a->getSize() + a->attr()->getSize() + a->attr()->next()->getSize()));
    QVERIFY(!b->subTag());
    QVERIFY(!b->next());

    // In the source, txt follows a inside global, so it is a's next sibling.
    const Tag* txt = a->next();
    QCOMPARE(txt->getName(), "txt");
    QCOMPARE(txt->getText(), "t");
    QVERIFY(!txt->next());
}

void TestTagTree::textsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("umlauts") << QStringLiteral("Körperlänge ändern");
    QTest::newRow("cyrillic") << QStringLiteral("Русский");
    QTest::newRow("symbols") << QStringLiteral("W ♀ / Medical O₂ / V̇_STP ↑");
    QTest::newRow("line breaks") << QStringLiteral("Betreibermenü\n\nBitte Zugriffscode eingeben:");
}

void TestTagTree::textsRoundTrip()
{
    QFETCH(QString, text);
    QDomDocument document;
    QDomElement languages = document.createElement(QStringLiteral("languages"));
    document.appendChild(languages);
    QDomElement txt = document.createElement(QStringLiteral("txt"));
    // The same text goes into an attribute and into the element's text, so both stored forms are
    // checked.
    txt.setAttribute(QStringLiteral("attr"), text);
    txt.appendChild(document.createTextNode(text));
    languages.appendChild(txt);

    const BxmlWriter writer(document);
    const Tag* written = root(writer)->subTag();
    QCOMPARE(QString::fromUtf8(written->getText()), text);
    QCOMPARE(QString::fromUtf8(written->getAttribute("attr")), text);
    // Padding keeps the whole buffer a multiple of 4 bytes, whatever the UTF-8 lengths.
    QCOMPARE(writer.size() % 4, 0u);
}

void TestTagTree::writerFromElementModel()
{
    BxmlWriter::Element child;
    child.name = QStringLiteral("setting");
    child.text = QStringLiteral("dropped: only txt elements keep a text");
    child.attributes = {{QStringLiteral("max"), QStringLiteral("20")},
                        {QStringLiteral("unit"), QStringLiteral("mbar")},
                        {QStringLiteral("lid"), QStringLiteral("peep")}};
    BxmlWriter::Element rootElement;
    rootElement.name = QStringLiteral("txt"); // the root never keeps a text, whatever its name
    rootElement.text = QStringLiteral("dropped");
    rootElement.children.push_back(child);

    const BxmlWriter writer(rootElement);
    QCOMPARE(root(writer)->getText(), "");
    const Tag* setting = root(writer)->subTag();
    QCOMPARE(setting->getText(), "");
    QStringList order;
    for (const TagAttr* a = setting->attr(); a; a = a->next())
        order << QString::fromLatin1(a->getName());
    // lid comes out first, followed by max and unit, even though lid was given last.
    QCOMPARE(order, QStringList({"lid", "max", "unit"}));
}

void TestTagTree::longRecordsNeedNoScratchArea()
{
    // Outside text (a TMX import) can make records far longer than any fixed staging buffer.
    const QString longText(30000, QLatin1Char('x'));
    const QString longValue(25000, QChar(0x0416)); // two UTF-8 bytes each
    QDomDocument document;
    QDomElement languages = document.createElement(QStringLiteral("languages"));
    document.appendChild(languages);
    QDomElement txt = document.createElement(QStringLiteral("txt"));
    txt.setAttribute(QStringLiteral("attr"), longValue);
    txt.appendChild(document.createTextNode(longText));
    languages.appendChild(txt);

    const BxmlWriter writer(document);
    const Tag* written = root(writer)->subTag();
    // The record size comes from the name's length (3) and the text's byte count (30000). The
    // attribute, 50000 UTF-8 bytes, gets its own record.
    QCOMPARE(written->getSize(), Tag::recordSize(3, 30000));
    QCOMPARE(QString::fromUtf8(written->getText()), longText);
    QCOMPARE(QString::fromUtf8(written->getAttribute("attr")), longValue);
    // The buffer holds exactly three records (root, txt and its single attribute) with no gap or
    // spare space.
    QCOMPARE(writer.size(), root(writer)->getSize() + written->getSize() + written->attr()->getSize());
}

void TestTagTree::copyTreeOwnsItsBuffer()
{
    TagTree copy;
    {
        const BxmlWriter writer(parse(QStringLiteral("<languages><language name=\"EN-GB\"/></languages>")));
        // The copy is read after the writer goes out of scope, so it must not point into the
        // writer's buffer.
        copy = writer.copyTree();
    }
    QCOMPARE(copy->subTag()->getAttribute("name"), "EN-GB");
}

void TestTagTree::linkSetTwiceIsReported()
{
    // The records go at 0, 16 and 32: 12 header bytes plus a one-letter name and an empty text,
    // each with a NUL, padded to 16.
    alignas(4) char buffer[64] = {};
    Tag* const first = Tag::create(buffer, "a", "");
    const Tag* const second = Tag::create(buffer + 16, "b", "");
    const Tag* const third = Tag::create(buffer + 32, "c", "");
    first->setNext(second);
    StderrCapture capture;
    first->setNext(third);
    // The second link from the same tag produces exactly one failed-check report on standard
    // error.
    QCOMPARE(FailedChecks::count(capture.finish(), "Tag::setNext"), 1);
    QCOMPARE(first->next(), third); // stored all the same
}

QTEST_GUILESS_MAIN(TestTagTree)
#include "tst_tagtree.moc"
