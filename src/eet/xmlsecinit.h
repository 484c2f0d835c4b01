#pragma once

namespace kasolka::eet {

// Initialises libxml2, libxmlsec1 and its OpenSSL backend once per process
// (thread-safe; later calls return at once). Throws core::Error with a Czech
// text when the libraries cannot be initialised. Every user of xmlsec in
// this library calls it first; nothing is shut down before the process ends.
void ensureXmlSec();

} // namespace kasolka::eet
