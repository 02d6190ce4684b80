#pragma once
// The one exception type of the system: a message for the user, in Japanese
// where the screens have one, otherwise the underlying component's text.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A text that has no code page 932 form.
class EncodeError : public AppError {
public:
    using AppError::AppError;
};
