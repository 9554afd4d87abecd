// The page shell's script: the first screen, then the application. A start that ends on the
// sign-in card shows the build's copy of the card before the application's code is even
// fetched, and the window appears with it; the application then builds its own beneath.
import copies from 'virtual:sign-in-copies';
import { readSignInCopies, showStaticSignIn } from './auth/staticSignIn';

void showStaticSignIn(() => readSignInCopies(copies)).then(() => import('./main'));
