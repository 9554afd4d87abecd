import { startApp } from './app/root';

startApp();
