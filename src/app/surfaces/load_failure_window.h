#pragma once

#include <QWidget>

#include <functional>

namespace tesra::app {

// What the user sees when the repository cannot be loaded (the data folder cannot be made, the store cannot
// be opened): the data folder and the error, and Quit. Nothing is deleted or made anew, so the store stays as
// it was for the user (or support) to look at.
class LoadFailureWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    LoadFailureWindow(const QString& dataDir, const QString& error, std::function<void()> onQuit,
                      QWidget* parent = nullptr);

    [[nodiscard]] static QString message(const QString& dataDir, const QString& error);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onQuit;
};

} // namespace tesra::app
