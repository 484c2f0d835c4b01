#pragma once

#include <QString>
#include <stdexcept>

namespace kasolka::core {

// The program's one error type: an operation that cannot go on throws it
// with a Czech text meant for the user. The application's error box shows
// message(); data already posted stay as they are.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace kasolka::core
