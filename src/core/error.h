#pragma once
// The one exception type of the system: a message for the user in Japanese;
// the underlying component's own text, when there is one, goes in details
// (the message box shows it under 詳細).
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message, const QString &details = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_details(details) {}
    const QString &message() const { return m_message; }
    const QString &details() const { return m_details; }

private:
    QString m_message;
    QString m_details;
};

// A text that has no code page 932 form.
class EncodeError : public AppError {
public:
    using AppError::AppError;
};

// A file that could not be written: a Japanese sentence that says what to do
// (a full disk is told as such), the system's reason in the details.
AppError fileWriteError(const QString &nativePath, const QString &reason);
