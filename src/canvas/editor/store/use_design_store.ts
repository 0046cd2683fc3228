import { useStore } from "zustand";

import { designStore, type DesignState } from "./design_store";

/** Reads a slice of the design store and re-renders when that slice changes. */
export function useDesignStore<T>(selector: (state: DesignState) => T): T {
  return useStore(designStore, selector);
}
