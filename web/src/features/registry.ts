// The feature modules of the page. A module's kinds join the catalogue's menus where it says; a new
// feature is one line here.
import type { FeatureModule } from "../components/widget/widget_kind";
import { ordersModule } from "./orders";
import { profileModule } from "./profile";
import { quotesModule } from "./quotes";

export const FEATURE_MODULES: readonly FeatureModule[] = [quotesModule, ordersModule, profileModule];
