/*
 * Falls back to one shared, stateless store when the app has none.
 */
#include "command/credential_store.hpp"

#include "command/app.hpp"

namespace tovu {

CredentialStore& credential_store(App& app) {
  static UnavailableCredentialStore none;
  return app.credentials ? *app.credentials : none;
}

}  // namespace tovu
