// The floating coaching widget: its launcher (used by the main window) and its page.
export { openWidgetWindow, useOpenWidget, WIDGET_NAVIGATE_EVENT, WIDGET_READY_EVENT } from './openWidgetWindow';
export { WIDGET_SIZE_KEY, type WidgetSize } from './sizeMemory';
