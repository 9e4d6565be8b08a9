// The loader file the run stores, read back with Qt's XML reader.
#include <gmock/gmock.h>

#include <QStringList>
#include <QXmlStreamReader>

#include <map>
#include <vector>

#include "package_fixture.h"

namespace shelltest {
namespace {

// The loader file names the application as the descriptor does and lists the stored modules in
// list order; it is well-formed XML whatever the descriptor holds.
TEST_F(PackageTest, TheLoaderFileDescribesThePackage) {
    // The name holds a UTF-8 é, while 0x93 and 0x94 are curly quotes in Windows-1252 and not valid
    // UTF-8 here, so one descriptor mixes both encodings. The &, < and quotes need care in XML,
    // and module 2 is listed ahead of module 1.
    const std::string descriptor =
        "MIDlet-Name: Salt & Pepper 'Caf\xC3\xA9'\r\n"
        "MIDlet-Description: It's \x93quoted\x94 & more\r\n"
        "MIDlet-Version: 1.2.3\r\n"
        "MIDlet-Vendor: Vendor <b>\r\n"
        "MIDlet-Copyright: (c) 2009 'Us'\r\n"
        "RIM-COD-Module-Name: SaltPepper\r\n"
        "RIM-COD-URL: main.cod\r\n"
        "RIM-COD-URL-2: main-2.cod\r\n"
        "RIM-COD-URL-1: main-1.cod\r\n";
    server_.on("/sp.jad", Reply::ok(descriptor));
    for (const char* name : {"/main.cod", "/main-1.cod", "/main-2.cod"}) server_.on(name, Reply::ok(Cod(8, 'c')));
    Download(server_.url("/sp.jad"));
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());

    const fs::path folder = programFolder_ / "Salt & Pepper 'Caf\xC3\xA9'";
    const std::string alx = ReadFile(folder / "Salt & Pepper 'Caf\xC3\xA9'.alx");
    QXmlStreamReader xml(QByteArray::fromStdString(alx));
    // Text is kept under its element's name and an attribute under element@attribute, so the
    // version of loader lands in "loader@version".
    std::map<std::string, std::string> fields;
    std::vector<std::string> path;
    // A parse error also ends this loop, hence the hasError() check after it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path.push_back(xml.name().toString().toStdString());
            for (const auto& attribute : xml.attributes()) {
                fields[path.back() + "@" + attribute.name().toString().toStdString()] =
                    attribute.value().toString().toStdString();
            }
        } else if (xml.isEndElement()) {
            path.pop_back();
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            // The reader may report one element's text in several pieces, so they are appended.
            // Indentation between elements is skipped and never reaches the map.
            fields[path.back()] += xml.text().toString().trimmed().toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << alx;
    EXPECT_EQ(fields["loader@version"], "1.0");
    EXPECT_EQ(fields["application@id"], "SaltPepper");
    EXPECT_EQ(fields["name"], "Salt & Pepper 'Caf\u00e9'");
    EXPECT_EQ(fields["description"], "It's \u201cquoted\u201d & more");
    EXPECT_EQ(fields["version"], "1.2.3");
    EXPECT_EQ(fields["vendor"], "Vendor <b>");
    EXPECT_EQ(fields["copyright"], "(c) 2009 'Us'");
    EXPECT_EQ(fields["fileset@Java"], "1.0");
    // The order and line breaks of the modules matter here, so the raw text between the files tags
    // is split instead of using the map.
    QStringList files = QString::fromStdString(alx).section("<files>", 1).section("</files>", 0, 0).split('\n');
    for (QString& file : files) file = file.trimmed();
    // Trimmed blank lines are empty strings, which compare equal to a null QString.
    files.removeAll(QString());
    // Module 1 comes before module 2, although the descriptor gives them the other way round.
    EXPECT_EQ(files, QStringList({"main.cod", "main-1.cod", "main-2.cod"}));
}

}  // namespace
}  // namespace shelltest
