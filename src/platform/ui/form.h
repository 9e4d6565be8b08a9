// The program's top-level window.
//
// In the normal state it keeps the client size it was designed for (its border cannot be dragged);
// the title bar still offers minimise and maximise. Maximised, controls docked to the top or bottom
// edge follow the width; restored, the window returns to its designed size.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace platform::ui {

class Form : public QWidget {
public:
    explicit Form(const std::string& objectName);

    void SetCaption(const std::string& utf8);
    std::string Caption() const;
    void SetClientSize(int width, int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    // Sets the window's icon from an image, for example ":/images/app.png".
    void SetIcon(const std::string& path);

    // Shows the window, centred on the screen the first time.
    void Show();
    void ShowMaximized();
    void ShowNormal();
    bool IsMaximized() const { return isMaximized(); }
    // Asks the window to close, just as the user would (OnCloseQuery decides).
    void Close();

    // Asked when the window is about to close; returning false keeps it open.
    std::function<bool()> OnCloseQuery;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplySizeConstraint();
    void CentreOnScreen();

    QSize designed_{640, 480};
    bool centred_ = false;
};

}  // namespace platform::ui
