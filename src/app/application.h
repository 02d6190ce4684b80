#pragma once
#include <QApplication>

// The application object: an exception that ends a command reaches the
// general error report here, and the program goes back to its event loop.
class MeisiApplication : public QApplication {
public:
    MeisiApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Runs fn and reports what it throws; true when it finished.
    static bool guarded(const std::function<void()> &fn);
    static void reportException(std::exception_ptr e);
};
