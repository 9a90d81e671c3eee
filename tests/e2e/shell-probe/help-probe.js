// The Help page of the shell probe: the same reads from the window "help", once the window
// manager has framed and focused the window, then the three dialogs one after another.
import { invoke } from '/transport.js';
import { dialog, note, recordReads } from '/reads.js';

for (let tries = 0; tries < 50 && !(await invoke('window:is_focused', {})); tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 100));
}
await recordReads('help');
await dialog('help message', 'dialog:message', { message: 'Hello from the help window', title: 'Help message' });
await dialog('help open', 'dialog:open', { options: { title: 'Help open' } });
await dialog('help save', 'dialog:save', { options: { title: 'Help save', defaultPath: 'notes.ach' } });
await note('help probe done');
