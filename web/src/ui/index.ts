// The UI kit: theme, chat, markdown and the other shared components.
export * from './theme';
export * from './chat';
export * from './markdown';
export * from './kit';
