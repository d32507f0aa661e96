// The browsers the page is tested in, each behind the same small driver, so that one table
// of cases runs in all of them:
//
//   chromium  Debian's chromium, headless, through puppeteer-core and the DevTools protocol;
//   firefox   Debian's firefox-esr, headless, through puppeteer-core and WebDriver BiDi;
//   webkit    WebKitGTK's MiniBrowser (the engine of Safari) on an Xvfb display of its own,
//             through WebKitWebDriver and selenium-webdriver.
//
// Every engine is started so that it calls out to nobody, with a profile of its own and
// the tests' time zone (tests/lib/time_zone.txt), and downloads into one folder of its own, emptied whenever a page is
// opened. What an engine's automation cannot do is said by its flags (`trustedDrop`,
// `seesRequests`) rather than faked.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';
import {Builder, By, Key} from 'selenium-webdriver';

// The browser itself, not Debian's /usr/bin/chromium wrapper, which adds API keys and
// extension flags of its own.
const kChromium = process.env.SETTINGS_CHROMIUM || '/usr/lib/chromium/chromium';
const kFirefox = process.env.SETTINGS_FIREFOX || '/usr/bin/firefox-esr';
const kWebKitDriver = process.env.SETTINGS_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const kMiniBrowser = process.env.SETTINGS_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// A zone far from UTC, so that a name made from local time would be caught.
const kTimeZone = fs.readFileSync(new URL('../lib/time_zone.txt', import.meta.url), 'utf8')
    .split('\n')[0];

export const kEngineNames = ['chromium', 'firefox', 'webkit'];

async function LaunchChromium(workDir) {
    const profile = fs.mkdtempSync(path.join(workDir || os.tmpdir(), 'profile-'));
    const browser = await puppeteer.launch({
        executablePath: kChromium,
        headless: true,
        userDataDir: profile,
        env: {...process.env, TZ: kTimeZone},
        args: [
            '--no-sandbox',  // the tests run as root
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--disable-default-apps',
            '--disable-extensions',
            '--disable-domain-reliability',
            '--disable-client-side-phishing-detection',
            '--disable-breakpad',
            '--disable-quic',
            '--no-first-run',
            '--no-default-browser-check',
            '--no-pings',
            '--metrics-recording-only',
            '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,' +
                'CertificateTransparencyComponentUpdater,InterestFeedContentSuggestions',
            '--disable-dev-shm-usage',
        ],
    });
    return browser;
}

export async function WaitForReady(page) {
    await page.waitFor(() => document.getElementById('status').textContent === 'Ready.', 10000);
}

function Sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// What each engine writes while a download is still under way.
const kPartialSuffixes = ['.crdownload', '.part', '.download', '.wkdownload'];

// The files an engine saved, as found on disk.
class DownloadFolder {
    constructor(directory) {
        this.directory = directory;
        fs.mkdirSync(directory, {recursive: true});
    }

    clear() {
        for (const name of fs.readdirSync(this.directory)) {
            fs.rmSync(path.join(this.directory, name), {recursive: true, force: true});
        }
    }

    // Names and sizes of everything in the folder, partial files included.
    snapshot() {
        return fs.readdirSync(this.directory).sort().map((name) => {
            let size = -1;
            try {
                size = fs.statSync(path.join(this.directory, name)).size;
            } catch {
                // renamed meanwhile
            }
            return {name, size};
        });
    }

    names() {
        return this.snapshot().map((entry) => entry.name);
    }

    // Resolves with the names of the saved files once there are at least `count`, none is
    // still being written and nothing changed for a moment.
    async waitFor(count, timeoutMs = 30000) {
        const deadline = Date.now() + timeoutMs;
        let before = '';
        for (;;) {
            const now = this.snapshot();
            const partial = now.some((entry) => kPartialSuffixes.some((suffix) => entry.name.endsWith(suffix)));
            const key = JSON.stringify(now);
            if (!partial && now.length >= count && key === before) {
                return now.map((entry) => entry.name);
            }
            if (Date.now() > deadline) {
                throw new Error(`${now.length} of ${count} downloads on disk in time: ${key}`);
            }
            before = key;
            await Sleep(100);
        }
    }

    read(name) {
        return fs.readFileSync(path.join(this.directory, name));
    }
}

// Drops files by firing the drag events at `selector` from inside the page, with a
// DataTransfer holding File objects of the same names and bytes. The page runs the same
// code as for a real drop, but the browser's own delivery of a drop is not tested this
// way, and a folder cannot be carried. Returns whether the page took the dragover and the
// drop (cancelled them, so the browser would not open the files instead).
async function DropFromInside(page, paths, selector) {
    const files = paths.map((file) => {
        if (fs.statSync(file).isDirectory()) {
            throw new Error(`${file}: a drop made inside the page cannot carry a folder`);
        }
        return {name: path.basename(file), data: fs.readFileSync(file).toString('base64')};
    });
    return page.evaluate((given, where) => {
        const transfer = new DataTransfer();
        for (const file of given) {
            const binary = atob(file.data);
            const bytes = new Uint8Array(binary.length);
            for (let i = 0; i < binary.length; i++) {
                bytes[i] = binary.charCodeAt(i);
            }
            transfer.items.add(new File([bytes], file.name, {type: 'application/octet-stream'}));
        }
        const target = document.querySelector(where);
        const taken = {};
        for (const type of ['dragenter', 'dragover', 'drop']) {
            const event = new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true});
            taken[type] = !target.dispatchEvent(event);
        }
        return {dragover: taken.dragover, drop: taken.drop};
    }, files, selector);
}

// Script errors of the page that happen after it was opened, caught in the page itself;
// the only way to hear of them where the automation reports no console.
function WatchScriptErrors(page) {
    return page.evaluate(() => {
        window.testScriptErrors = [];
        window.addEventListener('error', (event) => window.testScriptErrors.push(String(event.message)));
        window.addEventListener('unhandledrejection', (event) => window.testScriptErrors.push(String(event.reason)));
    });
}

// --- puppeteer-core: chromium and firefox -------------------------------------------------

class PuppeteerPage {
    constructor(engine, page) {
        this.engine = engine;
        this.page = page;
        this.requests = [];
        this.problems = [];
        page.on('request', (request) => this.requests.push(request.url()));
        page.on('pageerror', (error) => this.problems.push(String(error)));
        page.on('console', (message) => {
            if (message.type() === 'error') {
                this.problems.push(message.text());
            }
        });
    }

    evaluate(fn, ...args) {
        return this.page.evaluate(fn, ...args);
    }

    // Runs the script `source` in the page, then gives the value of `expression` (awaited
    // when it is a promise). Through the automation, so the page's policy does not apply.
    runSource(source, expression) {
        return this.page.evaluate(`${source}\n;${expression}`);
    }

    async waitFor(fn, timeoutMs = 30000, ...args) {
        await this.page.waitForFunction(fn, {timeout: timeoutMs}, ...args);
    }

    async click(selector) {
        await this.page.click(selector);
    }

    async press(key) {
        // WebDriver BiDi knows the space bar only by its character.
        await this.page.keyboard.press(key === 'Space' ? ' ' : key);
    }

    // Picks `paths` through the page's own button, by a click or by a key pressed on it,
    // and the real file chooser it opens. The browser is told to hand choosers to us
    // before the click: a round trip on the same connection makes sure that has arrived.
    async chooseFiles(paths, key = null) {
        const chooser = this.page.waitForFileChooser({timeout: 10000});
        await this.page.evaluate(() => 0);
        if (key) {
            await this.press(key);
        } else {
            await this.click('#choose');
        }
        const opened = await chooser;
        await opened.accept(paths);
        return {multiple: opened.isMultiple()};
    }

    async dropFiles(paths, selector) {
        return DropFromInside(this, paths, selector);
    }

    url() {
        return this.page.url();
    }

    async screenshot(file) {
        await this.page.screenshot({path: file, fullPage: true});
    }

    async scriptErrors() {
        const inPage = await this.evaluate(() => window.testScriptErrors || []);
        return [...this.problems, ...inPage];
    }

    async close() {
        await this.page.close();
    }
}

class ChromiumPage extends PuppeteerPage {
    // A trusted drag of real files entering, moving over and dropped at the middle of
    // `selector`, the way the browser delivers a drop from the desktop, through the
    // DevTools input domain, which hands the page real File objects for the paths.
    async dropFiles(paths, selector) {
        const box = await (await this.page.$(selector)).boundingBox();
        const session = await this.page.createCDPSession();
        const data = {items: [], files: paths, dragOperationsMask: 1};
        for (const type of ['dragEnter', 'dragOver', 'drop']) {
            await session.send('Input.dispatchDragEvent',
                               {type, x: box.x + box.width / 2, y: box.y + box.height / 2, data});
        }
        await session.detach();
        return {dragover: true, drop: true};
    }
}

class PuppeteerEngine {
    constructor(name, workDir) {
        this.name = name;
        this.workDir = workDir;
        this.downloads = new DownloadFolder(path.join(workDir, `${name}-downloads`));
        this.browsers = {};
        this.seesRequests = true;
        this.trustedDrop = name === 'chromium';
    }

    async browser(scheme) {
        if (!this.browsers[scheme]) {
            this.browsers[scheme] = await this.launch(scheme);
        }
        return this.browsers[scheme];
    }

    async open(url, {scheme = 'light', width = 1024, height = 768} = {}) {
        this.downloads.clear();
        const browser = await this.browser(scheme);
        const page = new (this.name === 'chromium' ? ChromiumPage : PuppeteerPage)(this, await browser.newPage());
        if (this.name === 'chromium') {
            await page.page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        }
        await page.page.setViewport({width, height});
        await page.page.goto(url);
        await WaitForReady(page);
        await WatchScriptErrors(page);
        return page;
    }

    async close() {
        for (const browser of Object.values(this.browsers)) {
            await browser.close();
        }
        this.browsers = {};
    }
}

class ChromiumEngine extends PuppeteerEngine {
    constructor(workDir) {
        super('chromium', workDir);
    }

    // One browser for both schemes: chromium emulates the colour scheme per page.
    async browser() {
        if (!this.browsers.any) {
            const browser = await LaunchChromium(this.workDir);
            const session = await browser.target().createCDPSession();
            await session.send('Browser.setDownloadBehavior',
                               {behavior: 'allow', downloadPath: this.downloads.directory});
            this.browsers.any = browser;
        }
        return this.browsers.any;
    }
}

class FirefoxEngine extends PuppeteerEngine {
    constructor(workDir) {
        super('firefox', workDir);
    }

    // Firefox takes the colour scheme from a preference read at start: one browser per scheme.
    async launch(scheme) {
        const profile = fs.mkdtempSync(path.join(this.workDir, 'firefox-profile-'));
        return puppeteer.launch({
            browser: 'firefox',
            executablePath: kFirefox,
            headless: true,
            userDataDir: profile,
            env: {...process.env, TZ: kTimeZone},
            extraPrefsFirefox: {
                'browser.download.dir': this.downloads.directory,
                'browser.download.folderList': 2,
                'browser.download.useDownloadDir': true,
                'browser.download.always_ask_before_handling_new_types': false,
                'browser.download.alwaysOpenPanel': false,
                'browser.download.start_downloads_in_tmp_dir': false,
                'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1,
            },
        });
    }
}

// --- WebKitWebDriver and selenium-webdriver: webkit -----------------------------------------

// MiniBrowser's window cannot be made narrower than this; narrower layouts are shown in an
// iframe of that width.
const kWebKitMinimumWidth = 447;

class WebKitPage {
    constructor(engine, driver) {
        this.engine = engine;
        this.driver = driver;
        this.requests = null;
    }

    evaluate(fn, ...args) {
        // WebDriver waits for a returned promise.
        return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
    }

    runSource(source, expression) {
        return this.driver.executeScript(`${source}\n;return ${expression};`);
    }

    async waitFor(fn, timeoutMs = 30000, ...args) {
        const deadline = Date.now() + timeoutMs;
        while (!(await this.evaluate(fn, ...args))) {
            if (Date.now() > deadline) {
                throw new Error(`waiting for ${fn} timed out after ${timeoutMs} ms`);
            }
            await Sleep(50);
        }
    }

    // WebKitWebDriver scrolls an element out of sight into a place it then finds not
    // interactable when the page keeps a scroll-padding for a bar at its top: the element
    // is brought to the middle of the window first, as puppeteer does.
    async click(selector) {
        const element = await this.driver.findElement(By.css(selector));
        await this.driver.executeScript('arguments[0].scrollIntoView({block: "center"});', element);
        await element.click();
    }

    async press(key) {
        const keys = {Tab: Key.TAB, Enter: Key.ENTER, Space: Key.SPACE};
        await this.driver.actions().sendKeys(keys[key]).perform();
    }

    // The button's click, or the key pressed on it, must ask for the chooser (it clicks
    // the file input); the chooser itself is a dialog WebDriver cannot reach, so the files
    // are then given to the same input the way WebDriver uploads files.
    async chooseFiles(paths, key = null) {
        await this.evaluate(() => {
            if (window.testChooserOpened === undefined) {
                document.getElementById('file-input').addEventListener('click', () => window.testChooserOpened++);
            }
            window.testChooserOpened = 0;
        });
        if (key) {
            await this.press(key);
        } else {
            await this.click('#choose');
        }
        const asked = await this.evaluate(() => ({opened: window.testChooserOpened,
                                                   multiple: document.getElementById('file-input').multiple}));
        if (asked.opened !== 1) {
            throw new Error(`the button asked for the file chooser ${asked.opened} times`);
        }
        await (await this.driver.findElement(By.id('file-input'))).sendKeys(paths.join('\n'));
        return {multiple: asked.multiple};
    }

    async dropFiles(paths, selector) {
        return DropFromInside(this, paths, selector);
    }

    url() {
        return this.evaluate(() => location.href);
    }

    async screenshot(file) {
        fs.writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    }

    async scriptErrors() {
        return this.evaluate(() => window.testScriptErrors || []);
    }

    async close() {
        await this.driver.switchTo().defaultContent();
        await this.driver.get('about:blank');
    }
}

function FreePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const {port} = server.address();
            server.close(() => resolve(port));
        });
    });
}

function Exited(child) {
    return new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) {
            resolve();
        } else {
            child.once('exit', resolve);
        }
    });
}

// The viewport's size once the window has taken its new size: GTK resizes a window after
// WebDriver's call returns.
async function SettledViewport(driver) {
    let before = '';
    for (let tries = 0; tries < 40; tries++) {
        const size = await driver.executeScript('return [innerWidth, innerHeight];');
        if (JSON.stringify(size) === before) {
            return size;
        }
        before = JSON.stringify(size);
        await Sleep(50);
    }
    throw new Error(`MiniBrowser's viewport does not settle: ${before}`);
}

class WebKitEngine {
    constructor(workDir) {
        this.name = 'webkit';
        this.workDir = workDir;
        this.downloads = new DownloadFolder(path.join(workDir, 'webkit-downloads'));
        this.seesRequests = false;
        this.trustedDrop = false;
        this.driver = null;
        this.scheme = null;
        this.children = [];
    }

    async start() {
        // An X display of its own: Xvfb picks a free number and writes it to fd 3.
        const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                           {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
        this.children.push(xvfb);
        const display = await new Promise((resolve, reject) => {
            let text = '';
            xvfb.stdio[3].on('data', (chunk) => {
                text += chunk;
                if (text.includes('\n')) {
                    resolve(text.trim());
                }
            });
            xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
        });
        // MiniBrowser saves downloads into the XDG download folder of its HOME.
        const home = fs.mkdtempSync(path.join(this.workDir, 'webkit-home-'));
        fs.mkdirSync(path.join(home, '.config'));
        fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'),
                         `XDG_DOWNLOAD_DIR="${this.downloads.directory}"\n`);
        const port = await FreePort();
        const env = {...process.env, DISPLAY: `:${display}`, HOME: home, TZ: kTimeZone,
                     XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache'),
                     XDG_DATA_HOME: path.join(home, '.local', 'share')};
        delete env.WAYLAND_DISPLAY;
        const driver = spawn(kWebKitDriver, [`--port=${port}`], {env, stdio: ['ignore', 'ignore', 'pipe']});
        this.children.push(driver);
        let driverErrors = '';
        driver.stderr.on('data', (chunk) => {
            driverErrors += chunk;
        });
        this.server = `http://127.0.0.1:${port}`;
        const deadline = Date.now() + 10000;
        for (;;) {
            try {
                const answer = await fetch(`${this.server}/status`);
                if (answer.ok) {
                    break;
                }
            } catch {
                // not listening yet
            }
            if (driver.exitCode !== null || Date.now() > deadline) {
                throw new Error(`WebKitWebDriver did not start: ${driverErrors}`);
            }
            await Sleep(50);
        }
    }

    // MiniBrowser takes the colour scheme from its command line, and WebKitWebDriver runs
    // one session at a time: another scheme needs a new session.
    async driverFor(scheme) {
        if (!this.server) {
            await this.start();
        }
        if (this.driver && this.scheme !== scheme) {
            await this.driver.quit();
            this.driver = null;
        }
        if (!this.driver) {
            const args = ['--automation', ...(scheme === 'dark' ? ['--dark-mode'] : [])];
            this.driver = await new Builder().usingServer(this.server).withCapabilities({
                'browserName': 'MiniBrowser',
                'webkitgtk:browserOptions': {binary: kMiniBrowser, args},
            }).build();
            this.scheme = scheme;
        }
        return this.driver;
    }

    async open(url, {scheme = 'light', width = 1024, height = 768} = {}) {
        this.downloads.clear();
        const driver = await this.driverFor(scheme);
        await driver.switchTo().defaultContent();
        const framed = width < kWebKitMinimumWidth;
        // The window is sized so that its viewport is width x height (or holds the frame
        // of that size); what the window adds around the viewport is measured, not assumed.
        const wanted = {width: Math.max(width, kWebKitMinimumWidth), height};
        const browserWindow = driver.manage().window();
        await browserWindow.setRect(wanted);
        const rect = await browserWindow.getRect();
        const [innerWidth, innerHeight] = await SettledViewport(driver);
        await browserWindow.setRect({width: wanted.width + rect.width - innerWidth,
                                     height: wanted.height + rect.height - innerHeight});
        await SettledViewport(driver);
        if (framed) {
            const wrapper = path.join(this.workDir, `webkit-frame-${width}x${height}.html`);
            fs.writeFileSync(wrapper, '<!DOCTYPE html><html><body style="margin:0">' +
                             `<iframe src="${url}" style="border:0;display:block;width:${width}px;` +
                             `height:${height}px"></iframe></body></html>`);
            await driver.get(pathToFileURL(wrapper).href);
            await driver.switchTo().frame(0);
        } else {
            await driver.get(url);
        }
        const page = new WebKitPage(this, driver);
        await WaitForReady(page);
        await WatchScriptErrors(page);
        return page;
    }

    async close() {
        if (this.driver) {
            try {
                await this.driver.quit();
            } catch {
                // the browser is gone already
            }
            this.driver = null;
        }
        for (const child of this.children.reverse()) {
            if (child.exitCode === null && child.signalCode === null) {
                child.kill('SIGTERM');
                await Exited(child);
            }
        }
        this.children = [];
    }
}

export async function LaunchEngine(name, workDir) {
    switch (name) {
    case 'chromium':
        return new ChromiumEngine(workDir);
    case 'firefox':
        return new FirefoxEngine(workDir);
    case 'webkit':
        return new WebKitEngine(workDir);
    default:
        throw new Error(`unknown browser engine ${name}: choose from ${kEngineNames.join(', ')}`);
    }
}
