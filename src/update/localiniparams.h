#pragma once

#include <QString>

namespace kasolka::update {

// The connection settings of the news and the update window, from section
// "FTP" and "HTTP" of "FTP.INI", each trimmed of blanks.
struct TLocalIniParams
{
    QString Aplikace;        // "FTP" "Aplikace": the section to read on the server
    QString URL;             // base address ending with "/"; empty: no news
    QString Proxy;           // proxy host, empty for none
    QString ProxyPort;       // default "80"
    QString ProxyConnection; // value of the "Proxy-Connection" header
    QString Username;
    QString Password;
    QString ProxyUsername;
    QString ProxyPassword;
};

// "FTP.INI" ships beside the program, which a user cannot write to once
// installed; what the program writes goes to the per-user config folder,
// and that copy, once it exists, is the one read.
//   ftpIniPath(): the per-user copy when it exists, else the program's.
//   writableFtpIniPath(): the per-user copy, made from the program's (or
//   empty) when missing. Throws core::Error when it cannot be made.
QString ftpIniPath();
QString writableFtpIniPath();
// Whether there is any "FTP.INI" to read.
bool ftpIniExists();

// Reads the file named by ftpIniPath(). A missing file gives empty values
// (the news then stays off) and "80" as the proxy port.
TLocalIniParams readLocalIniParams();

// The settings read once at program start (the first call); changes to
// "FTP.INI" take effect at the next start.
const TLocalIniParams &LocalIniParams();

} // namespace kasolka::update
