// Temporary stand-ins for screens that have not landed yet; each route swaps in its real
// screen when it lands, and this file goes away with the last of them.
export function WidgetPage() {
  return <div data-placeholder="widget" />;
}
