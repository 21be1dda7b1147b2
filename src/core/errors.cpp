/*
 * Lazily caches the display text for what(); errorText uses displayText for the application's own
 * errors, what() for other exceptions, and rethrows an exception_ptr to tell them apart.
 */
#include "core/errors.h"

const char *VelnorError::what() const noexcept
{
    if (_what.empty())
        _what = displayText().toStdString();
    return _what.c_str();
}

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const VelnorError *>(&error))
        return own->displayText();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}
