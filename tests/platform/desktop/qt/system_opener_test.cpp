// What the desktop's handler hands to Qt. Qt's own hook for a scheme's handler stands in for the
// browser and the file manager, so the test sees the address Qt would have opened.
#include "platform/desktop/launcher.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <vector>

namespace platform {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

TEST(SystemOpener, AddressesAndFoldersReachQtAsUrls) {
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    SetLauncher({});

    OpenWithDesktop("http://www.example.com/a b");
    OpenWithDesktop("/tmp/Caf\xE9/My Themes");
    OpenWithDesktop("");  // nothing to open

    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    ASSERT_EQ(catcher.urls.size(), 2u);
    EXPECT_EQ(catcher.urls[0].toString(QUrl::FullyEncoded), "http://www.example.com/a%20b");
    EXPECT_EQ(catcher.urls[1].toString(QUrl::FullyEncoded), "file:///tmp/Caf%E9/My%20Themes");
}

}  // namespace
}  // namespace platform

#include "system_opener_test.moc"
