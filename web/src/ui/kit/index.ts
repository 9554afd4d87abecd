export { DataTable, DEFAULT_TABLE_MIN_WIDTH, type DataTableColumn, type DataTableProps, type DataTableLabels } from './DataTable';
export { PAGE_SIZES, DEFAULT_PAGE_SIZE, pageWindow, rangeText, headerSelection, toggleAllOnPage, toggleRow, withGroupRows } from './dataTableModel';
export { StatusPill, type StatusPillProps } from './StatusPill';
export { WorkspaceSwitcher, workspaceInitials, WORKSPACE_MENU_WIDTH, type WorkspaceItem, type WorkspaceSwitcherProps } from './WorkspaceSwitcher';
export { CoachChatInput, COACH_PERSONAS, coachPersona, type CoachChatInputProps, type CoachPersona } from './CoachChatInput';
export { ShadowBox, type ShadowBoxProps } from './ShadowBox';
