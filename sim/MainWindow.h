#pragma once

#include <QMainWindow>

class Skin;

// The simulator's window: the front panel as its central widget and the status-bar check boxes that
// steer the simulation.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();

    Skin* skin() const { return panel; }
    // Ends the panel: the device switches off with saving. The window stays, showing no panel.
    void endPanel();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Skin* panel = nullptr; // the central widget, owned by the window until it closes
};
