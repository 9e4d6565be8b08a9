#include "window/Unit2.h"

#include "platform/failure/failure.h"
#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"
#include "platform/text/ascii.h"
#include "platform/text/decode.h"
#include "platform/ui/screen_cursor.h"
#include "retrieval/archive_address.h"
#include "retrieval/descriptor.h"
#include "store/archive_modules.h"
#include "store/downloader_settings.h"
#include "store/size_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace shell {

namespace {

using platform::ui::Dock;
using platform::ui::ScreenCursor;

constexpr const char* kHeaderImage = ":/images/header.jpg";
constexpr const char* kHandsetImage = ":/images/handset.jpg";
constexpr const char* kLinkIcon = ":/images/link.gif";

// The progress bar takes 32-bit values; the transfer counts in 64 bits.
int Low32(std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

// The size of the file at the UTF-8 path `path`; 0 when it cannot be read.
std::int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// The last segment of an address's path: the file it names.
std::string LastSegment(const std::string& address) {
    const std::string path = address.substr(0, address.find_first_of("?#"));
    return path.substr(path.find_last_of('/') + 1);
}

// The last line of a run that failed after its descriptor was read: the size lines above it name
// files that never reached the application folder, and whatever that folder held stays as it was.
std::string NothingStoredLine(const retrieval::Descriptor& record, const std::string& storageFolder) {
    const std::string folder = storageFolder + retrieval::StoredName(record.name);
    // A refused name may be "..", which exists, but names no earlier copy.
    const bool namesRefused = !retrieval::NameProblem(record.name, retrieval::CodList(record)).empty();
    if (namesRefused || !platform::DirectoryExists(folder)) return "Nothing was stored";
    return "Nothing was stored; the earlier copy in " + platform::ShownPath(folder) + " is unchanged";
}

}  // namespace

Tfrmmain::Tfrmmain(platform::ui::Application& application) : Form("frmmain"), application_(application) {
    SetUpControls();
    SetUpDownloaders();
    OnCloseQuery = [this] { return CloseQuery(); };
}

Tfrmmain::~Tfrmmain() {
    DetachDownloaders();
}

void Tfrmmain::SetUpControls() {
    SetCaption("Zanvoli Blackberry OTA downloader");
    SetClientSize(664, 456);
    SetIcon(":/images/icon-48.png");
    SetUpHeader();
    SetUpAddress();
    SetUpPanels();
    // The list and then the links follow the button, so that the keyboard reaches everything a
    // click does: keyboard users can scroll the list and copy from it.
    SetTabOrder({&theurl, &btngrab, &cods, &Label4, &Label5, &Label6});
    // The window opens in the address box, whatever control the toolkit would pick first.
    theurl.SetFocus();
}

// The header strip with its texts, the handset, the progress bar and the three links.
void Tfrmmain::SetUpHeader() {
    Image1.SetBounds(0, 0, 664, 45);
    Image1.SetDock(Dock::Top);
    Image1.SetImage(kHeaderImage);
    Image1.SetStretch(true);

    Image2.SetBounds(4, 0, 53, 124);
    Image2.SetImage(kHandsetImage);

    Label1.SetPosition(63, 9);
    Label1.SetText("Blackberry OTA downloader");
    Label1.SetBold(true);
    Label1.SetTransparent(true);

    Label2.SetPosition(63, 23);
    Label2.SetText("Download Blackberry OTA themes to your computer for offline install.");
    Label2.SetTransparent(true);

    progress.SetBounds(0, 440, 664, 16);
    progress.SetAccessibleName("Download progress");
    progress.SetDock(Dock::Bottom);
    progress.SetMin(0);
    progress.SetMax(100);
    progress.SetPosition(0);

    SetUpLink(Label4, Image3, 51, 50, "Download more freeware Blackberry Software at Quellmark");
    SetUpLink(Label5, Image4, 68, 67, "How to install downloaded OTA themes?");
    SetUpLink(Label6, Image5, 86, 84, "Download free Blackberry Themes");
    Label4.OnClick = [this](platform::ui::Label&) { Label4Click(); };
    Label5.OnClick = [this](platform::ui::Label&) { Label5Click(); };
    Label6.OnClick = [this](platform::ui::Label&) { Label6Click(); };
}

// The address box under its caption, and the Download button.
void Tfrmmain::SetUpAddress() {
    Label3.SetPosition(75, 106);
    Label3.SetText("Url to .jad file");
    Label3.SetBold(true);

    theurl.SetBounds(75, 125, 514, 21);
    theurl.SetAccessibleName("Url to .jad file");
    theurl.SetText("http://");
    // Selected, so that a pasted or typed address replaces the "http://" instead of following it.
    theurl.SelectAll();
    theurl.OnReturn = [this](platform::ui::Edit&) { DownloadFromKeyboard(); };

    btngrab.SetBounds(514, 149, 75, 25);
    btngrab.SetCaption("Download");
    btngrab.OnClick = [this](platform::ui::Button&) { btngrabClick(); };
}

// The framed panels: the application's name and description, and the list of modules.
void Tfrmmain::SetUpPanels() {
    Panel1.SetBounds(75, 180, 514, 47);
    Shape1.SetFillParent(true);
    name.SetPosition(7, 4);
    name.SetBold(true);
    name.SetCellHeight(18);
    name.SetAccessibleName("Application name");
    description.SetPosition(7, 23);
    description.SetCellHeight(18);
    description.SetAccessibleName("Application description");

    Panel3.SetBounds(75, 233, 514, 199);
    Shape2.SetFillParent(true);
    cods.SetBounds(1, 1, 512, 197);
    cods.SetAccessibleName("Modules");
}

void Tfrmmain::SetUpLink(platform::ui::Label& label, platform::ui::Picture& icon, int top, int iconTop,
                         const char* caption) {
    label.SetPosition(96, top);
    label.SetText(caption);
    label.SetUnderline(true);
    label.SetColor(0, 0, 255);
    label.SetTransparent(true);
    label.SetHandCursor();
    label.SetLink(true);
    label.OnMouseMove = [this](platform::ui::Label& sender) { Label4MouseMove(sender); };
    label.OnMouseLeave = [this](platform::ui::Label& sender) { Label6MouseLeave(sender); };
    icon.SetBounds(74, iconTop, 16, 16);
    icon.SetImage(kLinkIcon);
}

void Tfrmmain::SetUpDownloaders() {
    ConfigureDescriptorGrabber(thegrabber);
    ConfigureModuleDownloader(downloader);
    thegrabber.OnError = [this](platform::UrlGrabber& sender, const std::string& text) {
        thegrabberError(sender, text);
        // A server that is gone may live on in the web archive.
        if (const std::string line = retrieval::GoneServerLine(sender.LastFailure(), askedUrl_); !line.empty())
            AddListLine(line);
    };
    downloader.OnError = [this](platform::UrlGrabber& sender, const std::string& text) {
        // A capture of a module that is not the one described is the run's to word: another may be tried.
        if (!fetcher_.Failed(sender.LastFailure())) thegrabberError(sender, text);
    };
    for (platform::UrlGrabber* grabber : {&thegrabber, &downloader}) {
        grabber->OnProgress = [this](platform::UrlGrabber& sender, std::int64_t position, std::int64_t total,
                                     const std::string& url, bool& Continue) {
            thegrabberProgress(sender, position, total, url, Continue);
        };
    }
    for (platform::UrlGrabber* grabber : {&thegrabber, &downloader}) {
        grabber->OnRetry = [this](platform::UrlGrabber& sender, std::chrono::milliseconds wait, const std::string&,
                                  platform::UrlGrabber::RetryCause cause) {
            ShowWait(retrieval::WindowWaitLine(sender.LastFailure(), wait, cause));
            progress.SetPosition(0);
        };
    }
    thegrabber.OnDoneStream = [this](platform::UrlGrabber& sender, std::string_view body, std::int64_t size,
                                     const std::string& url, const platform::Response& response) {
        thegrabberDoneStream(sender, body, size, url, response);
    };
    downloader.OnDoneFile = [this](platform::UrlGrabber& sender, const std::string& fileName, std::int64_t size,
                                   const std::string& url, const platform::Response& response) {
        fetcher_.Arrived(response);
        downloaderDoneFile(sender, fileName, size, url);
    };
}

// Ends both transfers without letting their events reach a window that is going away, and with
// them the wait cursor that a descriptor still on its way was showing.
void Tfrmmain::DetachDownloaders() {
    for (platform::UrlGrabber* grabber : {&thegrabber, &downloader}) {
        grabber->OnDoneStream = nullptr;
        grabber->OnDoneFile = nullptr;
        grabber->OnError = nullptr;
        grabber->OnProgress = nullptr;
        grabber->OnRetry = nullptr;
        grabber->Stop();
    }
    ScreenCursor::SetNormal();
}

bool Tfrmmain::CloseQuery() {
    if (runUnderWay_) {
        // The retrieval stops at once, its transfer and temporary file with it; the window closes
        // as soon as the run has returned.
        closeRequest_.Raise();
        return false;
    }
    DetachDownloaders();
    return true;
}

void Tfrmmain::ClearList() {
    listLines_.clear();
    waitLineShown_ = false;
    cods.Clear();
}

void Tfrmmain::AddListLine(const std::string& bytes) {
    std::string line = retrieval::NameFinalPaths(bytes, stagingFolder_, finalFolder_);
    cods.Add(platform::DecodeToUtf8(line));
    listLines_.push_back(std::move(line));
    waitLineShown_ = false;
}

// One line for a wait, however often the transfer waits: a wait that follows another replaces its line.
void Tfrmmain::ShowWait(const std::string& line) {
    if (waitLineShown_) {
        listLines_.back() = line;
        cods.Clear();
        for (const std::string& shown : listLines_) cods.Add(platform::DecodeToUtf8(shown));
    } else {
        AddListLine(line);
    }
    waitLineShown_ = true;
}

void Tfrmmain::btngrabClick() {
    // A click that arrives while a run is still under way (the button comes back on an error)
    // starts nothing.
    if (runUnderWay_) return;
    btngrab.SetEnabled(false);
    progress.SetPosition(0);
    description.SetText("");
    name.SetText("");
    ClearList();
    ScreenCursor::SetBusy();
    thegrabber.Stop();
    downloader.Stop();
    // A pasted address often brings spaces or a line break along.
    theurl.SetText(std::string(platform::TrimAscii(theurl.Text(), platform::kAsciiBlanksAndBreaks)));
    askedUrl_ = theurl.Text();
    // An archive is shared by all its users: its blocks are waited out.
    if (const auto archive = retrieval::ParseArchiveAddress(askedUrl_))
        network.TreatAsArchive(archive->prefix, kArchiveRequestsAtOnce, kArchiveFirstBlock);
    // A capture in a web archive is asked for as it was captured, never as the archive shows it.
    (void)thegrabber.SetUrl(retrieval::AsCaptured(askedUrl_));  // stopped above
    thegrabber.Start();
    progress.SetPosition(0);
}

void Tfrmmain::DownloadFromKeyboard() {
    // Exactly what a click would do: nothing while the button is disabled.
    if (btngrab.Enabled()) btngrabClick();
}

void Tfrmmain::thegrabberDoneStream(platform::UrlGrabber&, std::string_view body, std::int64_t,
                                    const std::string&, const platform::Response& response) {
    runUnderWay_ = true;
    haserror = false;
    descriptorUrl_ = response.finalUrl;
    const retrieval::Descriptor record = retrieval::ReadDescriptor(body);
    ClearList();
    description.SetText(platform::DecodeToUtf8(record.description));
    name.SetText(platform::DecodeToUtf8(record.name));
    if (!retrieval::IsValid(record)) {
        ClearList();
        AddListLine(platform::Failure{platform::FailureKind::kNotAnOtaFile, {}, {}}.Text());
        if (const std::string instead = retrieval::ReceivedInsteadLine(response.contentType); !instead.empty())
            AddListLine(instead);
        haserror = true;
        btngrab.SetEnabled(true);
        ScreenCursor::SetNormal();
    } else {
        if (const auto archive = retrieval::ArchiveSourceOf(descriptorUrl_))
            AddListLine(LastSegment(archive->original) + " " + retrieval::FromArchiveLine(archive->stamp));
        for (const auto& entry : retrieval::CodList(record)) AddListLine(entry);
        // Let the window show the name and description before the first file is fetched; the list
        // follows within a frame.
        application_.ProcessMessages();
        StoreListedPackage(record);
        ScreenCursor::SetNormal();
        btngrab.SetEnabled(true);
    }
    progress.SetPosition(0);
    runUnderWay_ = false;
    if (closeRequest_.IsRaised()) Close();
}

void Tfrmmain::StoreListedPackage(const retrieval::Descriptor& record) {
    const std::string storageFolder = platform::StorageFolder();
    retrieval::StoreRequest request{descriptorUrl_, thegrabber.Login(), retrieval::CodList(record), storageFolder,
                                    false, &closeRequest_, {}, {}};
    request.archive = retrieval::ArchiveSourceOf(descriptorUrl_);
    const platform::Result<retrieval::StoreOutcome> outcome = retrieval::StorePackage(record, request, fetcher_, *this);
    // The list has shown the failure already, as it happened.
    if (!outcome) haserror = true;
    if (haserror) return AddListLine(NothingStoredLine(record, storageFolder));
    if (outcome->kind != retrieval::StoreOutcome::Kind::kStored) return;
    ShowStored(outcome->folder, outcome->fileNames);
    platform::OpenWithDesktop(outcome->folder);
}

void Tfrmmain::thegrabberError(platform::UrlGrabber&, const std::string& text) {
    AddListLine(retrieval::FailureLine(text));
    haserror = true;
    btngrab.SetEnabled(true);
    ScreenCursor::SetNormal();
    progress.SetPosition(0);
}

void Tfrmmain::thegrabberProgress(platform::UrlGrabber&, std::int64_t position, std::int64_t total,
                                  const std::string&, bool&) {
    progress.SetMax(Low32(total));
    progress.SetPosition(Low32(position));
}

void Tfrmmain::downloaderDoneFile(platform::UrlGrabber&, const std::string& fileName, std::int64_t size,
                                  const std::string&) {
    filedone = true;
    AddListLine(retrieval::SizeLine(size, fileName));
    progress.SetPosition(0);
}

void Tfrmmain::Label4MouseMove(platform::ui::Label& sender) { sender.SetColor(255, 0, 0); }

void Tfrmmain::Label6MouseLeave(platform::ui::Label& sender) { sender.SetColor(0, 0, 255); }

void Tfrmmain::Label4Click() { platform::OpenWithDesktop(OTA_HOME_URL); }

void Tfrmmain::Label5Click() { platform::OpenWithDesktop(OTA_INSTALL_HELP_URL); }

void Tfrmmain::Label6Click() { platform::OpenWithDesktop(OTA_THEMES_URL); }

void Tfrmmain::AddLine(const std::string& line) { AddListLine(line); }

bool Tfrmmain::HasError() const { return haserror; }

bool Tfrmmain::FileDone() const { return filedone; }

void Tfrmmain::ShowFilesAt(const std::string& staging, const std::string& final) {
    stagingFolder_ = staging;
    finalFolder_ = final;
}

void Tfrmmain::ShowStored(const std::string& folder, const std::vector<std::string>& fileNames) {
    std::int64_t bytes = 0;
    for (const std::string& file : fileNames) bytes += FileSize(folder + "/" + file);
    AddListLine("Stored " + std::to_string(fileNames.size()) + " files, " + retrieval::ShownSize(bytes) + ", in " + platform::ShownPath(folder));
}

// The list's lines are sentences of their own.
void Tfrmmain::WaitingForFolder(const std::string& folder) {
    std::string line = retrieval::InUseLine(folder);
    line.front() = 'W';
    AddListLine(line);
}

}  // namespace shell
