#pragma once
// The credential store of this desktop: the freedesktop Secret Service.
#include <memory>
#include <string>

#include "command/credential_store.hpp"

namespace tovu {

// The freedesktop Secret Service (gnome-keyring, KWallet ...) over the session bus. Each entry
// is an item with the attributes service = `service` and account = the entry name. Calls
// give up after a time limit, so a bus that does not answer never hangs a command.
std::shared_ptr<CredentialStore> make_secret_service_store(
    std::string service = credential_service_name());

}  // namespace tovu
