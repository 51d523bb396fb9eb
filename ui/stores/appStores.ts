// Hands the state every screen shares (made once at start-up) down to the screens.
import { createContext, useContext } from "react";
import type { AppStores } from "./app";

export const AppStoresContext = createContext<AppStores | null>(null);

export function useAppStores(): AppStores {
  const stores = useContext(AppStoresContext);
  if (!stores) throw new Error("useAppStores outside the application root");
  return stores;
}
