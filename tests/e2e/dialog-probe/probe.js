// A page that calls the dialog commands on menu accelerators and notes, in the recent-files
// list of the settings file, what each answered, for the end-to-end tests of the dialogs.
import { invoke, registerCallback } from '/transport.js';
import { answerMenu } from '/menu.js';
import { note, noteShellOperations } from '/shell-operations.js';

let pending = null;
let openDialogs = 0;

async function dialog(name, command, payload) {
    openDialogs += 1;
    await note(`${name} asked`);
    let outcome;
    try {
        outcome = `answered ${JSON.stringify(await invoke(command, payload))}`;
    } catch (failure) {
        outcome = `failed ${failure}`;
    }
    openDialogs -= 1;
    await note(`${name} ${outcome}`);
}

const actions = {
    'save-as': () => dialog('save', 'pick_save_path', { suggested: pending }),
    save: () => dialog('save', 'pick_save_path', {}),
    open: () => dialog('open', 'pick_open_path', {}),
    new: () => dialog('discard', 'confirm_discard', { message: 'Discard unsaved changes?' }),
    print: () => dialog('export', 'pick_export_path', { suggested: 'report', kind: 'csv' }),
    // Proves that a menu event and a synchronous command are answered while a dialog is open.
    'enter-evidence': async () => {
        const recent = await invoke('recent_files', {});
        await note(`menu answered with ${openDialogs} dialog(s) open, ${recent.length} recent`);
    },
};

await answerMenu(actions);
await noteShellOperations('main', registerCallback(() => {}));
pending = await invoke('take_pending_open', {});
await note(`probe ready, suggestion ${pending}`);
