// The window as designed: where every control lies, how every label looks, and which labels are
// links. The window tests of every system check the window against these tables.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "platform/ui/color.h"
#include "window/Unit2.h"

namespace shelltest {

constexpr int kClientWidth = 664;
constexpr int kClientHeight = 456;

inline const platform::ui::Rgb kBlack{0, 0, 0};
inline const platform::ui::Rgb kBlue{0, 0, 255};
inline const platform::ui::Rgb kRed{255, 0, 0};

struct Place {
    const char* name;
    const char* parent;
    int left, top, width, height;  // for a label sized by its text, only the top-left corner counts
    bool sizedByText;
};

// Every control, in the order the window creates it.
inline const Place kPlaces[] = {
    {"Image1", "frmmain", 0, 0, 664, 45, false},
    {"Image2", "frmmain", 4, 0, 53, 124, false},
    {"Label1", "frmmain", 63, 9, 0, 0, true},
    {"Label2", "frmmain", 63, 23, 0, 0, true},
    {"Label3", "frmmain", 75, 106, 0, 0, true},
    {"progress", "frmmain", 0, 440, 664, 16, false},
    {"Label4", "frmmain", 96, 51, 0, 0, true},
    {"Image3", "frmmain", 74, 50, 16, 16, false},
    {"Label5", "frmmain", 96, 68, 0, 0, true},
    {"Label6", "frmmain", 96, 86, 0, 0, true},
    {"Image4", "frmmain", 74, 67, 16, 16, false},
    {"Image5", "frmmain", 74, 84, 16, 16, false},
    {"theurl", "frmmain", 75, 125, 514, 21, false},
    {"btngrab", "frmmain", 514, 149, 75, 25, false},
    {"Panel1", "frmmain", 75, 180, 514, 47, false},
    {"Shape1", "Panel1", 0, 0, 514, 47, false},
    {"name", "Panel1", 7, 4, 0, 0, true},
    {"description", "Panel1", 7, 23, 0, 0, true},
    {"Panel3", "frmmain", 75, 233, 514, 199, false},
    {"Shape2", "Panel3", 0, 0, 514, 199, false},
    {"cods", "Panel3", 1, 1, 512, 197, false},
};

struct LabelLook {
    const char* name;
    const char* text;
    bool bold;
    platform::ui::Rgb colour;
    bool link;       // underlined, transparent, hand cursor
    int cellHeight;  // 0: the default 11-pixel character height
};

inline const LabelLook kLabels[] = {
    {"Label1", "Blackberry OTA downloader", true, kBlack, false, 0},
    {"Label2", "Download Blackberry OTA themes to your computer for offline install.", false, kBlack, false, 0},
    {"Label3", "Url to .jad file", true, kBlack, false, 0},
    {"Label4", "Download more freeware Blackberry Software at Quellmark", false, kBlue, true, 0},
    {"Label5", "How to install downloaded OTA themes?", false, kBlue, true, 0},
    {"Label6", "Download free Blackberry Themes", false, kBlue, true, 0},
    {"name", "", true, kBlack, false, 18},
    {"description", "", false, kBlack, false, 18},
};

inline const char* const kLinks[] = {"Label4", "Label5", "Label6"};

// The window's control named `name`, as its type T.
template <class T>
T& ControlNamed(shell::Tfrmmain& w, const std::string& name) {
    const std::map<std::string, platform::ui::Control*> controls = {
        {"Image1", &w.Image1}, {"Image2", &w.Image2}, {"Label1", &w.Label1},
        {"Label2", &w.Label2}, {"Label3", &w.Label3}, {"progress", &w.progress},
        {"Label4", &w.Label4}, {"Image3", &w.Image3}, {"Label5", &w.Label5},
        {"Label6", &w.Label6}, {"Image4", &w.Image4}, {"Image5", &w.Image5},
        {"theurl", &w.theurl}, {"btngrab", &w.btngrab}, {"Panel1", &w.Panel1},
        {"Shape1", &w.Shape1}, {"name", &w.name}, {"description", &w.description},
        {"Panel3", &w.Panel3}, {"Shape2", &w.Shape2}, {"cods", &w.cods},
    };
    const auto found = controls.find(name);
    if (found == controls.end()) throw std::runtime_error("no control named " + name);
    T* control = dynamic_cast<T*>(found->second);
    if (control == nullptr) throw std::runtime_error(name + " is not a control of the expected kind");
    return *control;
}

}  // namespace shelltest
