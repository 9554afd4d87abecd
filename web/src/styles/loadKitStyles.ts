// The stylesheet of the kit's components beyond the first screen (kit.css), loaded once.
let loading: Promise<unknown> | null = null;

/**
 * Starts loading the stylesheet (once) and settles when it is in. Call it before a screen's own
 * code is imported, so that the screen's styles come after it, as they refine it.
 */
export function loadKitStyles(): Promise<unknown> {
  loading ??= import('./kit.css').catch((failure: unknown) => {
    // The next screen tries again.
    loading = null;
    throw failure;
  });
  return loading;
}
