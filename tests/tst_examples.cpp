// The example maps convert into exactly the bytes of their expected configuration files.
// The expected files were made by tests/golden/make_expected_qcf.py, a separate conversion
// written from the file formats, and checked line by line by hand where they are short.
#include "TestSupport.h"
#include "export/ConfigWriter.h"
#include "format/Cp1251.h"
#include "import/MapImport.h"
#include "import/PlantImport.h"
#include "model/ConfigTree.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kActualDir = QString::fromUtf8(TestPaths::binaryDir) + u"/tests/"_s;

// "line N: expected <...>, got <...>" for the first line (CR LF separated) that differs.
QString firstDifference(const QByteArray &expected, const QByteArray &actual)
{
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    for (qsizetype i = 0; i < qMax(want.size(), got.size()); ++i) {
        const QByteArray a = i < want.size() ? want.at(i) : "(end of file)";
        const QByteArray b = i < got.size() ? got.at(i) : "(end of file)";
        if (a != b) {
            return u"line %1: expected <%2>, got <%3>"_s.arg(i + 1).arg(
                Cp1251::decode(a.trimmed()), Cp1251::decode(b.trimmed()));
        }
    }
    return u"no line differs"_s;
}

} // namespace

class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void convertsToTheExpectedFile_data();
    void convertsToTheExpectedFile();
};

// Each map loaded alone, and as a plant of that one map, which is the same configuration.
void TestExamples::convertsToTheExpectedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asPlant");
    for (const bool asPlant : {false, true}) {
        const char *const how = asPlant ? ", as a plant of one map" : "";
        QTest::addRow("worked example%s", how) << u"worked"_s << asPlant;
        QTest::addRow("controller, Windows-1251%s", how) << u"controller"_s << asPlant;
        QTest::addRow("notes, one of each kind%s", how) << u"notes"_s << asPlant;
    }
}

void TestExamples::convertsToTheExpectedFile()
{
    QFETCH(QString, name);
    QFETCH(bool, asPlant);
    const QByteArray expected = fileBytes(examplePath(name + u".expected.qcf"_s));
    QVERIFY(!expected.isEmpty());

    ConfigTree tree;
    if (asPlant)
        LoadPlant({{examplePath(name + u".map"_s)}}, tree);
    else
        LoadMapFile(examplePath(name + u".map"_s), tree);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath(name + u".qcf"_s);
    SaveConfigDocument(tree, saved);
    const QByteArray actual = fileBytes(saved);
    if (actual == expected)
        return;

    const QString kept = kActualDir + name + u".actual"_s;
    QFile::remove(kept);
    QFile::copy(saved, kept);
    QFAIL(qPrintable(u"%1 (written to %2)"_s.arg(firstDifference(expected, actual), kept)));
}

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
