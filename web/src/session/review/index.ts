export * from './SectionParts';
export * from './tone';
