/**
 * Where the background shorts banner sits on every screen, under the header. It renders
 * nothing until the application-wide shorts job store exists; that store's banner replaces
 * this body.
 */
export function ShortsBannerSlot() {
  return null;
}
