// Every page test runs with the page's catalogue installed, as the page's entry point does.
import "../app/catalogue";
