// Portfolio.
import { PortfolioWidget } from "./fund_portfolio_widgets";

export default PortfolioWidget;
