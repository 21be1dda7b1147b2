#pragma once

#include <QString>

#include <exception>
#include <string>

// The error types whose texts the screens show. Each renders its own prefix;
// code never builds "Exception: " or "Bad state: " by hand.
class VelnorError : public std::exception {
public:
    explicit VelnorError(QString message) : _message(std::move(message)) {}
    const QString &message() const noexcept { return _message; }
    // The text a snackbar or status line shows for this error.
    virtual QString displayText() const = 0;
    const char *what() const noexcept override;

private:
    QString _message;
    mutable std::string _what;
};

// A failure the system raises with a message of its own: "Exception: <message>".
class Exception : public VelnorError {
public:
    using VelnorError::VelnorError;
    QString displayText() const override { return QStringLiteral("Exception: ") + message(); }
};

// An operation called in a state that does not allow it: "Bad state: <message>".
class StateError : public VelnorError {
public:
    using VelnorError::VelnorError;
    QString displayText() const override { return QStringLiteral("Bad state: ") + message(); }
};

// A refused argument: "Invalid argument(s): <message>".
class ArgumentError : public VelnorError {
public:
    using VelnorError::VelnorError;
    QString displayText() const override { return QStringLiteral("Invalid argument(s): ") + message(); }
};

// Text that cannot be parsed: "FormatException: <message>".
class FormatException : public VelnorError {
public:
    using VelnorError::VelnorError;
    QString displayText() const override { return QStringLiteral("FormatException: ") + message(); }
};

// A value of another type than expected (a JSON key, a stored preference).
class TypeError : public VelnorError {
public:
    using VelnorError::VelnorError;
    QString displayText() const override { return message(); }
};

// A failure reported by the platform (store, file system, keychain), worded as the platform words it.
class PlatformError : public VelnorError {
public:
    using VelnorError::VelnorError;
    QString displayText() const override { return message(); }
};

// The text shown for any caught exception.
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);
