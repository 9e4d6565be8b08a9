// The main window: its controls, their places, and the handlers of a download run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/url_grabber.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/memo.h"
#include "platform/ui/panel.h"
#include "platform/ui/picture.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/shape.h"
#include "platform/handoff/stop_request.h"
#include "store/package_store.h"
#include "window/window_fetcher.h"

namespace shell {

class Tfrmmain : public platform::ui::Form, private retrieval::StoreObserver {
public:
    explicit Tfrmmain(platform::ui::Application& application);
    ~Tfrmmain() override;

    // Controls, in creation order: a later one lies above an earlier one where they overlap.
    platform::ui::Picture Image1{this, "Image1"};
    platform::ui::Picture Image2{this, "Image2"};
    platform::ui::Label Label1{this, "Label1"};
    platform::ui::Label Label2{this, "Label2"};
    platform::ui::Label Label3{this, "Label3"};
    platform::ui::ProgressBar progress{this, "progress"};
    platform::ui::Label Label4{this, "Label4"};
    platform::ui::Picture Image3{this, "Image3"};
    platform::ui::Label Label5{this, "Label5"};
    platform::ui::Label Label6{this, "Label6"};
    platform::ui::Picture Image4{this, "Image4"};
    platform::ui::Picture Image5{this, "Image5"};
    platform::ui::Edit theurl{this, "theurl"};
    platform::ui::Button btngrab{this, "btngrab"};
    platform::ui::Panel Panel1{this, "Panel1"};
    platform::ui::Shape Shape1{&Panel1, "Shape1"};
    platform::ui::Label name{&Panel1, "name"};
    platform::ui::Label description{&Panel1, "description"};
    platform::ui::Panel Panel3{this, "Panel3"};
    platform::ui::Shape Shape2{&Panel3, "Shape2"};
    platform::ui::Memo cods{&Panel3, "cods"};

    // The window's own, shared by its two downloaders: no cap on requests to a server, but the
    // pauses servers ask for hold for both.
    platform::NetworkContext network;
    platform::UrlGrabber thegrabber{network};
    platform::UrlGrabber downloader{network};

    void btngrabClick();
    void thegrabberDoneStream(platform::UrlGrabber& sender, std::string_view body, std::int64_t size,
                              const std::string& url, const platform::Response& response);
    void thegrabberError(platform::UrlGrabber& sender, const std::string& text);
    void thegrabberProgress(platform::UrlGrabber& sender, std::int64_t position, std::int64_t total,
                            const std::string& url, bool& Continue);
    void downloaderDoneFile(platform::UrlGrabber& sender, const std::string& fileName, std::int64_t size,
                            const std::string& url);

    void Label4MouseMove(platform::ui::Label& sender);
    void Label6MouseLeave(platform::ui::Label& sender);
    void Label4Click();
    void Label5Click();
    void Label6Click();

    // An error was reported, or the descriptor was not valid, in the current run.
    bool HasError() const;
    // The module file being fetched has been reported done.
    bool FileDone() const;

    // True from the descriptor's arrival until its run has returned to idle.
    bool RunUnderWay() const { return runUnderWay_; }
    // Back in the idle look with no run under way: a new Download click would start one.
    bool Idle() const { return btngrab.Enabled() && !runUnderWay_; }

private:
    void SetUpControls();
    void SetUpHeader();
    void SetUpAddress();
    void SetUpPanels();
    void SetUpLink(platform::ui::Label& label, platform::ui::Picture& icon, int top, int iconTop,
                   const char* caption);
    void SetUpDownloaders();
    // Enter in the address box: a Download click, when a click would be taken.
    void DownloadFromKeyboard();
    bool CloseQuery();
    void DetachDownloaders();

    // The list box shows text; the run needs the bytes the descriptor gave, so both are kept.
    void ClearList();
    void AddListLine(const std::string& bytes);
    void ShowWait(const std::string& line);

    // Stores the valid descriptor `record`, whose modules the list shows, and shows how it went.
    void StoreListedPackage(const retrieval::Descriptor& record);
    void ShowStored(const std::string& folder, const std::vector<std::string>& fileNames);

    // StoreObserver
    void AddLine(const std::string& line) override;
    void ShowFilesAt(const std::string& staging, const std::string& final) override;
    void WaitingForFolder(const std::string& folder) override;

    platform::ui::Application& application_;
    std::vector<std::string> listLines_;
    std::string descriptorUrl_;  // where the current run's descriptor finally came from
    std::string askedUrl_;       // the address the current run asked for, as the user gave it
    std::string stagingFolder_;  // while set, lines name files in it by their place in finalFolder_
    std::string finalFolder_;
    // The run's two flags, read through HasError() and FileDone().
    bool haserror = false;  // an error was reported, or the descriptor was not valid
    bool filedone = false;  // the module being fetched has been reported done
    bool runUnderWay_ = false;
    bool waitLineShown_ = false;  // the list's last line says what a transfer waits for
    // Raised by a close while a run is under way: the run stops at once, and the window closes
    // as soon as it has returned.
    platform::StopRequest closeRequest_;
    WindowFetcher fetcher_{application_, downloader, network, filedone, haserror, closeRequest_};
};

}  // namespace shell
